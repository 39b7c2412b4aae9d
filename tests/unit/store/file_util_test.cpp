// File, name, date, duration and size helpers.
#include <gtest/gtest.h>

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

void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

template <typename F> QString fileSystemError(F&& f) {
    try {
        f();
    } catch (const FileSystemError& e) {
        return e.message();
    }
    return "<no error>";
}

TEST(FileUtilTest, SanitizeKeepsAsciiWordsCjkDotAndDashOnly) {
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
    for (const auto& [in, out] : cases) EXPECT_EQ(FileUtil::sanitizeFileName(in), out) << in.toStdString();
}

TEST(FileUtilTest, ValidNamesHoldNoDotStarOrSlash) {
    const std::pair<QString, bool> cases[] = {
        {"", true},     {"周会 notes", true}, {"a.b", false}, {"a*", false},
        {"a/b", false}, {"a\\b", false},      {"a:b?", true},
    };
    for (const auto& [name, valid] : cases) EXPECT_EQ(FileUtil::isValidFileName(name), valid) << name.toStdString();
}

TEST(FileUtilTest, ReplaceLastDirNameGivesTheSibling) {
    QTemporaryDir dir;
    QString folder = dir.filePath("a/b");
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
    EXPECT_EQ(FileUtil::renameLocalFile(dir.filePath("old.wav"), "new"), dir.filePath("new.wav"));
    EXPECT_EQ(contents(dir.filePath("new.wav")), "wav");
    EXPECT_EQ(FileUtil::renameLocalFile(dir.filePath("plain"), "other"), dir.filePath("other"));
    EXPECT_EQ(fileSystemError([&] { FileUtil::renameLocalFile(dir.filePath("old.wav"), "x"); }), "文件不存在");
    touch(dir.filePath("a.json"), "a");
    EXPECT_EQ(fileSystemError([&] { FileUtil::renameLocalFile(dir.filePath("a.json"), "taken"); }), "同名文件已存在");
    EXPECT_EQ(contents(dir.filePath("a.json")), "a");
}

TEST(FileUtilTest, CopyDirectoryContentsCopiesTreesReplacesFilesAndSkipsLinks) {
    QTemporaryDir dir;
    QString source = dir.filePath("src"), target = dir.filePath("dst");
    touch(source + "/one.txt", "new");
    touch(source + "/sub/deep/two.txt", "2");
    QFile::link(source + "/one.txt", source + "/link.txt");
    touch(target + "/one.txt", "old");
    FileUtil::copyDirectoryContents(source, target);
    EXPECT_EQ(contents(target + "/one.txt"), "new");
    EXPECT_EQ(contents(target + "/sub/deep/two.txt"), "2");
    EXPECT_FALSE(FileUtil::pathExists(target + "/link.txt"));

    QString missing = dir.filePath("missing");
    EXPECT_EQ(fileSystemError([&] { FileUtil::copyDirectoryContents(missing, target); }),
              "sourceDir 不存在: sourceDir: " + missing);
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
    EXPECT_TRUE(FileUtil::deleteDir(dir.filePath("link")));
    EXPECT_TRUE(QFile::exists(dir.filePath("kept/file.txt")));

    // writeFile creates the folder and replaces content; readFile and getFileSize read it back.
    QString path = dir.filePath("new/folder/doc.json");
    EXPECT_TRUE(FileUtil::writeFile(path, "long content"));
    EXPECT_TRUE(FileUtil::writeFile(path, "短"));
    EXPECT_EQ(FileUtil::readFile(path), QString("短"));
    EXPECT_EQ(FileUtil::getFileSize(path), 3);
    EXPECT_EQ(FileUtil::getFileSize(dir.filePath("new")), std::nullopt);
    EXPECT_EQ(FileUtil::getFileSize(dir.filePath("none")), std::nullopt);
    EXPECT_EQ(FileUtil::readFile(dir.filePath("none")), std::nullopt);
    touch(dir.filePath("blocker"));
    EXPECT_FALSE(FileUtil::writeFile(dir.filePath("blocker/doc.json"), "x"));  // its folder is a file

    // pathExists sees dangling links; isInsideFolder resolves links and wants a strict child.
    QFile::link(dir.filePath("gone"), dir.filePath("dangling"));
    EXPECT_TRUE(FileUtil::pathExists(dir.filePath("dangling")));
    EXPECT_TRUE(FileUtil::isInsideFolder(dir.filePath("kept/file.txt"), dir.path()));
    EXPECT_FALSE(FileUtil::isInsideFolder(dir.path(), dir.path()));
    EXPECT_FALSE(FileUtil::isInsideFolder(dir.filePath("kept/../.."), dir.path()));
    EXPECT_FALSE(FileUtil::isInsideFolder("kept", dir.path()));
    EXPECT_FALSE(FileUtil::isInsideFolder("", dir.path()));
}

TEST(FileUtilTest, DurationsSizesAndDates) {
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
    Clock::setOverride([at] { return at; });
    EXPECT_EQ(DateUtil::formatDate(at), "2025-03-01 09:05:07");
    EXPECT_EQ(DateUtil::getCurrentDate(), "2025_03_01 09:05");
    EXPECT_EQ(FileUtil::getFolderNameByCurrentDate(), "2025/03/01");
    EXPECT_EQ(FileUtil::getNowMillisecondsSinceEpochWithUtcOffset(), at.toMSecsSinceEpoch() + 8 * 3600 * 1000);
    Clock::setOverride({});
}

}  // namespace
