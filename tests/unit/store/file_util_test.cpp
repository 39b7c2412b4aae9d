// File, name, date, duration and size helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "store_fixture.h"
#include "utils/clock.h"
#include "utils/common_utils.h"
#include "utils/date_util.h"
#include "utils/duration_util.h"
#include "utils/file_util.h"

using namespace app;

namespace {

// Makes the parent folders first, then opens with Truncate so a shorter write leaves no old bytes
// behind. ASSERT_TRUE inside a void helper returns only from the helper, so a failed open stops
// the write but the calling test keeps running.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Returns "<missing>" when the file cannot be opened, so a comparison fails with a readable value
// instead of an empty array that could match an empty file.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns the message of a thrown FileSystemError, or "<no error>" when f returns normally. Any
// other exception type passes through and fails the test.
template <typename F> QString fileSystemError(F&& f) {
    try {
        f();
    } catch (const FileSystemError& e) {
        return e.message();
    }
    return "<no error>";
}

TEST(FileUtilTest, SanitizeKeepsAsciiWordsCjkDotAndDashOnly) {
    // Every code point outside the kept set becomes exactly one "_". For example, "Q3 review:
    // notes" turns its space, colon and space into "_", "__" and gives "Q3_review__notes". "👍🏽" is
    // two code points, so it becomes "__". U+3400 and U+9FA6 are replaced and U+9FA5 is kept, so
    // the kept CJK range ends at U+9FA5. Names made only of dots, such as "..", pass through
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        {"Q3 review: notes", "Q3_review__notes"},
        {"会议记录-2025.03_ok", "会议记录-2025.03_ok"},
        {"Привет", "______"},
        {"café", "caf_"},
        {"a😀b👍🏽", "a_b__"},  // one "_" per code point, also outside the BMP
        {"<>:\"|?*/\\", "_________"},
        {"\u3400\u9FA5\u9FA6", "_\u9FA5_"},
        {"", ""},
        {"..", ".."},
    };
    // Streaming the input into the assertion names the failing case in the output.
    for (const auto& [in, out] : cases) EXPECT_EQ(FileUtil::sanitizeFileName(in), out) << in.toStdString();
}

TEST(FileUtilTest, ValidNamesHoldNoDotStarOrSlash) {
    // Validity follows different rules from sanitizing. ":" and "?" are accepted here even though
    // sanitizeFileName would replace them, while ".", "*", "/" and "\" are refused. An empty name
    // counts as valid.
    const std::pair<QString, bool> cases[] = {
        {"", true},     {"周会 notes", true}, {"a.b", false}, {"a*", false},
        {"a/b", false}, {"a\\b", false},      {"a:b?", true},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(FileUtil::isValidFileName(name), valid) << name.toStdString();
}

TEST(FileUtilTest, ReplaceLastDirNameGivesTheSibling) {
    QTemporaryDir dir;
    QString folder = dir.filePath("a/b");
    // The folder must exist because a missing one throws, as the last check shows. A trailing "/"
    // still yields the sibling "a/c", not a child of "a/b".
    QDir().mkpath(folder);
    EXPECT_EQ(FileUtil::replaceLastDirName(folder, "c"), dir.filePath("a/c"));
    EXPECT_EQ(FileUtil::replaceLastDirName(folder + "/", "c"), dir.filePath("a/c"));
    EXPECT_EQ(fileSystemError([&] { FileUtil::replaceLastDirName(dir.filePath("a/none"), "c"); }), "Dir不存在");
}

TEST(FileUtilTest, RenameLocalFileKeepsTheExtensionAndRefusesToOverwrite) {
    QTemporaryDir dir;
    touch(dir.filePath("old.wav"), "wav");
    touch(dir.filePath("taken.json"));
    touch(dir.filePath("plain"));
    // The new name takes the old extension: "old.wav" renamed to "new" becomes "new.wav" with its
    // bytes intact. "plain" has no extension and becomes plain "other".
    EXPECT_EQ(FileUtil::renameLocalFile(dir.filePath("old.wav"), "new"), dir.filePath("new.wav"));
    EXPECT_EQ(contents(dir.filePath("new.wav")), "wav");
    EXPECT_EQ(FileUtil::renameLocalFile(dir.filePath("plain"), "other"), dir.filePath("other"));
    // "old.wav" was already moved above, so renaming it again must throw.
    EXPECT_EQ(fileSystemError([&] { FileUtil::renameLocalFile(dir.filePath("old.wav"), "x"); }), "文件不存在");
    touch(dir.filePath("a.json"), "a");
    // "taken" plus ".json" names an existing file, so the call throws. The next line checks that
    // "a.json" kept its content.
    EXPECT_EQ(fileSystemError([&] { FileUtil::renameLocalFile(dir.filePath("a.json"), "taken"); }), "同名文件已存在");
    EXPECT_EQ(contents(dir.filePath("a.json")), "a");
}

TEST(FileUtilTest, CopyDirectoryContentsCopiesTreesReplacesFilesAndSkipsLinks) {
    QTemporaryDir dir;
    QString source = dir.filePath("src"), target = dir.filePath("dst");
    touch(source + "/one.txt", "new");
    touch(source + "/sub/deep/two.txt", "2");
    // A symbolic link in the source. The copy must skip it and not copy what it points at.
    QFile::link(source + "/one.txt", source + "/link.txt");
    // An existing target file, which the copy must overwrite with the source's "new".
    touch(target + "/one.txt", "old");
    FileUtil::copyDirectoryContents(source, target);
    EXPECT_EQ(contents(target + "/one.txt"), "new");
    EXPECT_EQ(contents(target + "/sub/deep/two.txt"), "2");
    EXPECT_FALSE(FileUtil::pathExists(target + "/link.txt"));

    QString missing = dir.filePath("missing");
    EXPECT_EQ(fileSystemError([&] { FileUtil::copyDirectoryContents(missing, target); }),
              "sourceDir 不存在: sourceDir: " + missing);
    // The source exists here, so only the missing target triggers the error. Each message ends
    // with the path it names.
    EXPECT_EQ(fileSystemError([&] { FileUtil::copyDirectoryContents(source, missing); }),
              "targetDir 不存在: targetDir: " + missing);
}

TEST(FileUtilTest, FolderAndFileHelpers) {
    QTemporaryDir dir;
    // deleteDir: missing is fine; a tree goes; a link to a folder goes without what it points at.
    EXPECT_TRUE(FileUtil::deleteDir(dir.filePath("none")));
    touch(dir.filePath("tree/a/b.txt"));
    EXPECT_TRUE(FileUtil::deleteDir(dir.filePath("tree")));
    EXPECT_FALSE(FileUtil::pathExists(dir.filePath("tree")));
    touch(dir.filePath("kept/file.txt"));
    QFile::link(dir.filePath("kept"), dir.filePath("link"));
    // Deleting a link to a folder removes only the link; the next line checks that the linked
    // folder's file survives.
    EXPECT_TRUE(FileUtil::deleteDir(dir.filePath("link")));
    EXPECT_TRUE(QFile::exists(dir.filePath("kept/file.txt")));

    // writeFile creates the folder and replaces content; readFile and getFileSize read it back.
    QString path = dir.filePath("new/folder/doc.json");
    EXPECT_TRUE(FileUtil::writeFile(path, "long content"));
    // The second, shorter write replaces the whole content. "短" is 3 bytes in UTF-8, so the size
    // is 3 and nothing of the earlier 12 bytes remains.
    EXPECT_TRUE(FileUtil::writeFile(path, "短"));
    EXPECT_EQ(FileUtil::readFile(path), QString("短"));
    EXPECT_EQ(FileUtil::getFileSize(path), 3);
    // A folder has no file size, and neither does a missing path; both give nullopt.
    EXPECT_EQ(FileUtil::getFileSize(dir.filePath("new")), std::nullopt);
    EXPECT_EQ(FileUtil::getFileSize(dir.filePath("none")), std::nullopt);
    EXPECT_EQ(FileUtil::readFile(dir.filePath("none")), std::nullopt);
    touch(dir.filePath("blocker"));
    EXPECT_FALSE(FileUtil::writeFile(dir.filePath("blocker/doc.json"), "x"));  // its folder is a file

    // pathExists sees dangling links; isInsideFolder resolves links and wants a strict child.
    QFile::link(dir.filePath("gone"), dir.filePath("dangling"));
    // The link's target "gone" does not exist, yet the path still counts as present because the
    // link itself is there.
    EXPECT_TRUE(FileUtil::pathExists(dir.filePath("dangling")));
    EXPECT_TRUE(FileUtil::isInsideFolder(dir.filePath("kept/file.txt"), dir.path()));
    // A folder is not inside itself. "kept/../.." resolves to the parent of the temporary folder,
    // so it lies outside. A bare relative name is not treated as a child of the folder.
    EXPECT_FALSE(FileUtil::isInsideFolder(dir.path(), dir.path()));
    EXPECT_FALSE(FileUtil::isInsideFolder(dir.filePath("kept/../.."), dir.path()));
    EXPECT_FALSE(FileUtil::isInsideFolder("kept", dir.path()));
    EXPECT_FALSE(FileUtil::isInsideFolder("", dir.path()));
}

// Where a descriptor's file is, as the system names it: the temporary file of a write.
QString fileUtilOpenPath(int fd) { return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget(); }

// What a link holds, as written.
QByteArray fileUtilLinkText(const QString& link) {
    // readlink does not add a terminating NUL, so the result is built from the returned count n,
    // not from a C string.
    char text[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), text, sizeof text);
    // A failed readlink yields "<no link>", so a comparison against the expected link text fails
    // visibly.
    return n < 0 ? QByteArray("<no link>") : QByteArray(text, n);
}

bool fileUtilLink(const QString& text, const QString& link) {
    // Passes the text to symlink unchanged, so relative texts such as "../dotfiles/real.json" stay
    // relative and resolve from the link's own folder. Returns true only when symlink returns 0.
    return ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(link).constData()) == 0;
}

unsigned fileUtilMode(const QString& path) {
    struct stat st {};
    // stat follows links, so this reports the final target's mode. Only the permission bits (0777)
    // are kept. A failed stat gives 0, which never equals 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

QStringList fileUtilTemporaryFiles(const QString& folder) {
    // The temporary names start with ".", so QDir::Hidden is needed to list them on Unix.
    return QDir(folder).entryList({".saving-*"}, QDir::Files | QDir::Hidden | QDir::System);
}

TEST(FileUtilTest, AWriteThroughALinkUpdatesItsTargetAndKeepsTheLink) {
    QTemporaryDir dir;
    const QString home = dir.filePath("home"), dotfiles = dir.filePath("dotfiles");
    touch(dotfiles + "/real.json", "old");
    touch(dotfiles + "/deep/inner/keep");
    QDir().mkpath(home);
    // Paths written under home/inner really live under dotfiles/deep/inner. The fourth case
    // depends on this.
    QFile::link(dotfiles + "/deep/inner", home + "/inner");  // a linked folder
    struct Case {
        const char* name;
        QStringList chain;  // link, then what each link holds
        QString written;    // the path written to
        QString target;     // where the content must land
    };
    const Case cases[] = {
        {"absolute link", {home + "/a.json", dotfiles + "/real.json"}, home + "/a.json", dotfiles + "/real.json"},
        {"relative link", {home + "/b.json", "../dotfiles/real.json"}, home + "/b.json", dotfiles + "/real.json"},
        {"chain of links",
         {home + "/c.json", "c2.json", home + "/c2.json", "../dotfiles/real.json"},
         home + "/c.json",
         dotfiles + "/real.json"},
        // The ".." of a link inside a linked folder goes up from where the folder really is.
        {"relative link in a linked folder",
         {dotfiles + "/deep/inner/d.json", "../d-real.json"},
         home + "/inner/d.json",
         dotfiles + "/deep/d-real.json"},
        {"dangling link", {home + "/e.json", "../dotfiles/made.json"}, home + "/e.json", dotfiles + "/made.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Links are created in pairs from the chain (link, text). For "chain of links", c.json
        // holds "c2.json", and c2.json holds "../dotfiles/real.json".
        for (qsizetype i = 0; i + 1 < c.chain.size(); i += 2)
            ASSERT_TRUE(fileUtilLink(c.chain[i + 1], c.chain[i])) << c.chain[i].toStdString();
        QString temporary, placed, error;
        const QByteArray content = QByteArray("new ") + c.name;
        // Writes through a callback that receives the open descriptor of the temporary file. The
        // callback records where that file lives before writing the content, and the requested
        // mode is 0600.
        ASSERT_TRUE(FileUtil::replaceFile(
            c.written, 0600,
            [&](int fd, QString* e) {
                temporary = fileUtilOpenPath(fd);
                return FileUtil::writeAll(fd, content.constData(), content.size(), e);
            },
            &error, &placed))
            << error.toStdString();
        // In "relative link in a linked folder", home/inner/d.json is really
        // dotfiles/deep/inner/d.json. Its "../d-real.json" therefore lands in dotfiles/deep, not
        // in home.
        EXPECT_EQ(contents(c.target).toStdString(), content.toStdString());
        EXPECT_EQ(QFileInfo(placed).canonicalFilePath().toStdString(),
                  QFileInfo(c.target).canonicalFilePath().toStdString());
        // Made beside the target: the rename never crosses folders or file systems.
        EXPECT_EQ(QFileInfo(temporary).absolutePath().toStdString(), QFileInfo(c.target).canonicalPath().toStdString());
        // Each link still holds its original text, so the write replaced the target file and not
        // the link with a regular file.
        for (qsizetype i = 0; i + 1 < c.chain.size(); i += 2)
            EXPECT_EQ(fileUtilLinkText(c.chain[i]).toStdString(), c.chain[i + 1].toStdString());
        EXPECT_EQ(fileUtilMode(c.target), 0600u);
        // No ".saving-*" file is left behind, either beside the written link or beside the real
        // target.
        EXPECT_TRUE(fileUtilTemporaryFiles(home).isEmpty());
        EXPECT_TRUE(fileUtilTemporaryFiles(QFileInfo(c.target).absolutePath()).isEmpty());
    }
    // writeFileAtomically (preferences, flag.json, transcripts) goes the same way.
    EXPECT_TRUE(FileUtil::writeFileAtomically(home + "/a.json", "again"));
    // After the atomic write, a.json is still a link, and the content went to real.json.
    EXPECT_TRUE(QFileInfo(home + "/a.json").isSymLink());
    EXPECT_EQ(contents(dotfiles + "/real.json"), "again");
}

TEST(FileUtilTest, AWriteThroughALinkThatLeadsNowhereFailsAndChangesNothing) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QList<std::pair<QString, QString>> links;  // link, what it holds
        const char* reason;
    };
    const Case cases[] = {
        {"target folder missing", {{"a.json", "no-such-folder/a.json"}}, "ENOENT"},
        {"loop", {{"b.json", "c.json"}, {"c.json", "b.json"}}, "ELOOP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "loop" makes b.json and c.json point at each other, so resolving either one never ends.
        for (const auto& [link, target] : c.links) ASSERT_TRUE(fileUtilLink(target, dir.filePath(link)));
        QString error;
        EXPECT_FALSE(FileUtil::writeFileAtomically(dir.filePath(c.links[0].first), "x", &error));
        // The error names the path as written (the link) and must contain the errno name given in
        // the case.
        EXPECT_TRUE(error.startsWith("writing " + dir.filePath(c.links[0].first) + ": ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        for (const auto& [link, target] : c.links)
            EXPECT_EQ(fileUtilLinkText(dir.filePath(link)).toStdString(), target.toStdString());
        // The failed write does not create the missing folder the link points into.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("no-such-folder")));
        EXPECT_TRUE(fileUtilTemporaryFiles(dir.path()).isEmpty());
    }
}

TEST(FileUtilTest, DurationsSizesAndDates) {
    // 59,999 ms gives "00:59", so seconds are cut, not rounded. At 3,600,000 ms (one hour) the
    // format gains an hours field. 360,000,000 ms gives "100:00:00", so hours are not capped at
    // two digits.
    const std::pair<std::optional<int64_t>, QString> durations[] = {
        {std::nullopt, "00:00"}, {0, "00:00"},          {59999, "00:59"},
        {3599999, "59:59"},      {3600000, "01:00:00"}, {360000000, "100:00:00"},
    };
    for (const auto& [ms, text] : durations) EXPECT_EQ(DurationUtil::formatMilliseconds(ms), text);

    const std::pair<double, QString> sizes[] = {
        {0, "0.00 MB"}, {1023, "1023.00 MB"}, {1023.5, "1.00 GB"}, {1024, "1.00 GB"}, {2560, "2.50 GB"},
    };
    for (const auto& [mb, text] : sizes) EXPECT_EQ(CommonUtils::deviceStorageFormat(mb), text);

    store_test::useShanghaiTime();
    QDateTime at = store_test::shanghai(2025, 3, 1, 9, 5, 7);
    // Every clock reading below returns the fixed Shanghai time "at".
    Clock::setOverride([at] { return at; });
    EXPECT_EQ(DateUtil::formatDate(at), "2025-03-01 09:05:07");
    // This format uses "_" between the date parts and drops the seconds.
    EXPECT_EQ(DateUtil::getCurrentDate(), "2025_03_01 09:05");
    EXPECT_EQ(FileUtil::getFolderNameByCurrentDate(), "2025/03/01");
    // Shanghai is UTC+8, so 8 × 3600 × 1000 = 28,800,000 ms is added to the epoch milliseconds.
    EXPECT_EQ(FileUtil::getNowMillisecondsSinceEpochWithUtcOffset(), at.toMSecsSinceEpoch() + 8 * 3600 * 1000);
    // Passing an empty function clears the override set above.
    Clock::setOverride({});
}

}  // namespace
