// Export to a folder: what lands in the chosen folder byte for byte (audio, document, both), the
// folder names up to the longest a file system takes, the refusals and failures that must leave no
// half file under a final name, the flushes before success, the folder picker's starting folder
// and retries, and the progress of a large copy.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <deque>

#include "disk_call_log.h"
#include "models/struct/segment.h"
#include "preferences/pref.h"
#include "store_fixture.h"
#include "utils/database_util.h"
#include "utils/download_util.h"
#include "utils/overlay_presenter.h"

using app::DownloadUtil;
using app::ExportOutcome;

namespace {

// Answers each pick with the next scripted answer: a folder, nothing (cancel) or a failure.
class ScriptedPicker : public app::FolderPicker {
public:
    // A non-empty failure makes the pick fail. Otherwise folder is the pick, and nullopt means
    // cancel.
    struct Answer {
        std::optional<QString> folder;
        QString failure;
    };
    // Each call records its starting folder and takes the next answer; an empty queue gives a
    // cancel. A failure is returned as an exceptional future. With hold set, the answer's folder
    // is dropped and a pending future is returned, for the test to resolve through held.
    QFuture<std::optional<QString>> pickFolder(const std::optional<QString>& initial) override {
        asked.push_back(initial);
        Answer a = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty()) answers.pop_front();
        if (!a.failure.isEmpty())
            return QtFuture::makeExceptionalFuture<std::optional<QString>>(
                std::make_exception_ptr(std::runtime_error(a.failure.toStdString())));
        if (hold) {
            held = std::make_shared<QPromise<std::optional<QString>>>();
            held->start();
            return held->future();
        }
        return QtFuture::makeReadyFuture(a.folder);
    }
    std::deque<Answer> answers;
    std::vector<std::optional<QString>> asked;
    bool hold = false;
    std::shared_ptr<QPromise<std::optional<QString>>> held;
};

// Keeps only toast texts; dialogs are ignored, so nothing waits on them.
class Toasts : public app::OverlayPresenter {
public:
    Toasts() { install(this); }
    ~Toasts() override { uninstall(this); }
    void showToast(const app::ToastRequest& r) override { texts << r.text; }
    void openDialog(int, const app::DialogRequest&, std::function<void(app::DialogAnswer)>) override {}
    void closeDialog(int) override {}
    QStringList texts;
};

// The byte depends on position and, through i >> 9, on the 512-byte block. A shifted, repeated or
// lost chunk therefore changes the bytes, and seed gives each test its own content.
QByteArray pattern(qint64 size, char seed) {
    QByteArray out(size, '\0');
    for (qint64 i = 0; i < size; ++i) out[i] = char(seed + i * 31 + (i >> 9));
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // "<missing>" never equals expected content, and it shows up in the failure message.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ExportTest : public store_test::StoreTest {
protected:
    // Each test gets a fresh picker and a reset default folder, so answers and asked start empty.
    void SetUp() override {
        StoreTest::SetUp();
        picker_ = std::make_shared<ScriptedPicker>();
        DownloadUtil::setFolderPicker(picker_);
        DownloadUtil::resetDefaultFolderForTest();
        target_ = temp_.filePath("out");
        QDir().mkpath(target_);
    }
    void TearDown() override {
        DownloadUtil::setFolderPicker(nullptr);
        StoreTest::TearDown();
    }
    void addFile(app::ProjectInfo& p, const QString& type, const QString& subType, const QString& path) {
        app::FileInfo f;
        f.projectInfoId = p.id;
        f.fileType = type;
        (type == "audio" ? f.audioType : f.jsonType) = subType;
        f.filePath = path;
        app::DatabaseUtil::insertFileInfo(p, f);
    }
    static QByteArray document(const QStringList& inserts) {
        QList<app::Segment> segments;
        for (const QString& t : inserts) segments.append(app::Segment{t, {}});
        return app::Segment::encodeDocument(segments);
    }
    // A project with the given audio bytes (none: no audio record) and transcript texts.
    app::ProjectInfo project(const QString& name, std::optional<QByteArray> audio, QStringList original = {},
                             QStringList translation = {}, const QString& audioName = "rec_mono.wav") {
        app::ProjectInfo p;
        p.fileName = name;
        app::DatabaseUtil::insertProject(p);
        // Project files go under fileRoot()/p<id>, inside the library that exports must refuse to
        // write into.
        const QString dir = QDir(fileRoot()).filePath(QString("p%1").arg(p.id));
        QDir().mkpath(dir);
        auto write = [&](const QString& file, const QByteArray& bytes) {
            QFile f(QDir(dir).filePath(file));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            return f.fileName();
        };
        // The audio record gets the type mono_wav. Documents get ast_original or ast_translation,
        // built from the given texts.
        if (audio) addFile(p, "audio", "mono_wav", write(audioName, *audio));
        if (!original.isEmpty()) addFile(p, "json", "ast_original", write("orig.json", document(original)));
        if (!translation.isEmpty()) addFile(p, "json", "ast_translation", write("trans.json", document(translation)));
        return p;
    }
    ExportOutcome exportTo(const QList<app::ProjectInfo>& projects, const QString& kind,
                           std::optional<QString> folder) {
        // The answer is queued before run, which asks the picker; nullopt makes this export a
        // cancel.
        picker_->answers.push_back({folder, {}});
        QFuture<ExportOutcome> f = DownloadUtil::run(projects, kind);
        // qWaitFor turns the event loop, which the export needs in order to finish. An unfinished
        // export yields a default outcome, so the checks fail instead of blocking.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 60000));
        return f.isFinished() ? f.result() : ExportOutcome{};
    }
    // Every entry under the folder, relative, sorted.
    QStringList tree(const QString& root) const {
        QStringList out;
        // Hidden entries are included, so a leftover temporary file would show in the tree.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    std::shared_ptr<ScriptedPicker> picker_;
    QString target_;
    Toasts toasts_;
};

// "bare" has neither audio nor text and gets no folder in any kind. "only" has no audio, so it
// appears only where documents are exported. The space in "会议 一" becomes an underscore in folder
// and file names.
TEST_F(ExportTest, KindsWriteTheAudioByteForByteAndTheDocumentAsStored) {
    const QByteArray audio = pattern(300'000, 7);
    app::ProjectInfo transcript = project("会议 一", audio, {"第一句。\n", "second line"});
    app::ProjectInfo translation = project("双语", audio, {"原句"}, {"Translated.\n", "Again"});
    app::ProjectInfo translationOnly = project("only", std::nullopt, {}, {"T"});
    app::ProjectInfo bare = project("bare", std::nullopt);
    struct Case {
        const char* kind;
        QStringList files;
    } cases[] = {
        {"download_audio", {"会议_一", "会议_一/rec_mono.wav", "双语", "双语/rec_mono.wav"}},
        {"download_doc", {"only", "only/only.txt", "会议_一", "会议_一/会议_一.txt", "双语", "双语/双语.txt"}},
        {"download_all",
         {"only", "only/only.txt", "会议_一", "会议_一/rec_mono.wav", "会议_一/会议_一.txt", "双语",
          "双语/rec_mono.wav", "双语/双语.txt"}},
    };
    for (const Case& c : cases) {
        const QString dir = QDir(target_).filePath(c.kind);
        QDir().mkpath(dir);
        ExportOutcome o = exportTo({transcript, translation, translationOnly, bare}, c.kind, dir);
        EXPECT_TRUE(o.succeeded) << c.kind << o.failures.join("; ").toStdString();
        EXPECT_EQ(tree(dir), c.files) << c.kind;
        if (QFile::exists(dir + "/会议_一/rec_mono.wav")) EXPECT_EQ(readAll(dir + "/会议_一/rec_mono.wav"), audio);
        if (QFile::exists(dir + "/会议_一/会议_一.txt")) {
            EXPECT_EQ(readAll(dir + "/会议_一/会议_一.txt"), QString("第一句。\nsecond line").toUtf8());
            // With a translation, the document holds the translation under 译文 first and the
            // original under 原文 after it. Translation alone gives "T\n\n".
            EXPECT_EQ(readAll(dir + "/双语/双语.txt"), QString("译文:\nTranslated.\nAgain\n\n原文:\n原句").toUtf8());
            EXPECT_EQ(readAll(dir + "/only/only.txt"), QByteArray("T\n\n"));
        }
    }
    // The same export again replaces the files and leaves nothing else behind.
    const QString all = QDir(target_).filePath("download_all");
    // Cutting the file to 5 bytes and exporting again checks that the file is replaced whole, not
    // skipped or appended to. The tree must stay at 8 entries.
    QFile::resize(all + "/会议_一/rec_mono.wav", 5);
    EXPECT_TRUE(exportTo({transcript}, "download_all", all).succeeded);
    EXPECT_EQ(readAll(all + "/会议_一/rec_mono.wav"), audio);
    EXPECT_EQ(tree(all).size(), 8);
    EXPECT_EQ(toasts_.texts, QStringList{});  // success is the window's success box, not a toast
}

TEST_F(ExportTest, FolderNamesAreDistinctAndNeverSpecial) {
    struct Case {
        QString name;
        QString folder;
    } cases[] = {{"a/b", "a_b"}, {"a:b", "a_b_2"}, {"..", "_"}, {".", "__2"}, {"", "__3"}, {"ok", "ok"}};
    QList<app::ProjectInfo> projects;
    for (const Case& c : cases) projects << project(c.name, QByteArray("x"), {"t-" + c.name});
    ExportOutcome o = exportTo(projects, "download_all", target_);
    ASSERT_TRUE(o.succeeded) << o.failures.join("; ").toStdString();
    for (const Case& c : cases) {
        EXPECT_EQ(readAll(target_ + "/" + c.folder + "/" + c.folder + ".txt"), ("t-" + c.name).toUtf8())
            << c.name.toStdString();
        EXPECT_EQ(readAll(target_ + "/" + c.folder + "/rec_mono.wav"), QByteArray("x")) << c.name.toStdString();
    }
    EXPECT_EQ(DownloadUtil::folderNameFor(".."), "_");
    // Only the special names are replaced; "..." stays as it is.
    EXPECT_EQ(DownloadUtil::folderNameFor("..."), "...");
}

TEST_F(ExportTest, RefusalsAndFailuresLeaveNoHalfFile) {
    // 3 << 20 is 3 MiB of audio, more than the 1 MiB file size limit set below.
    app::ProjectInfo p = project("项目", pattern(3 << 20, 3), {"text"});
    // Into the library (or a folder inside it): refused with a message, nothing written.
    const QStringList libraryBefore = tree(fileRoot());
    // Also a folder not made yet, there or behind a link into the library.
    const QString link = temp_.filePath("link");
    ASSERT_TRUE(QFile::link(fileRoot(), link));
    // After resolution every path lies in the library: the library itself, a project folder, a
    // folder not made yet, a path whose ".." stays inside, and paths through a link to the
    // library.
    for (const QString& inside : {fileRoot(), fileRoot() + QString("/p%1").arg(p.id), fileRoot() + "/new/deeper",
                                  fileRoot() + "/new/../p", link + "/new", link + "/./new/../x"}) {
        toasts_.texts.clear();
        ExportOutcome o = exportTo({p}, "download_all", inside);
        EXPECT_TRUE(o.refused) << inside.toStdString();
        EXPECT_EQ(toasts_.texts, QStringList{"不能导出到文件库所在的文件夹，请选择其他文件夹"});
    }
    // None of the refused exports created anything in the library, not even the not-yet-made
    // folders.
    EXPECT_EQ(tree(fileRoot()), libraryBefore);

    // A folder nobody may write into (not even the superuser): a clear failure.
    toasts_.texts.clear();
    // /proc takes no new files from anyone, so the export fails without a permission setup.
    ExportOutcome readOnly = exportTo({p}, "download_all", "/proc");
    EXPECT_FALSE(readOnly.succeeded);
    EXPECT_FALSE(readOnly.failures.isEmpty());
    EXPECT_EQ(toasts_.texts, QStringList{"下载失败，部分文件未能写入所选文件夹"});

    // The disk "fills" in the middle of the audio: the text is written, the audio has no file
    // under its name and no temporary file is left.
    const QString full = QDir(target_).filePath("full");
    QDir().mkpath(full);
    struct rlimit before {};
    getrlimit(RLIMIT_FSIZE, &before);
    // Ignoring SIGXFSZ makes a write past RLIMIT_FSIZE fail with an error instead of ending the
    // process. At 1 MiB the short text file fits and the 3 MiB audio does not.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    toasts_.texts.clear();
    ExportOutcome cut = exportTo({p}, "download_all", full);
    // Limit and handler are restored right after the export, before any check.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(cut.succeeded);
    // Only the text file is left. The audio has no final name and no temporary file.
    EXPECT_EQ(tree(full), (QStringList{"项目", "项目/项目.txt"}));
    EXPECT_EQ(toasts_.texts, QStringList{"下载失败，部分文件未能写入所选文件夹"});
}

TEST_F(ExportTest, NamesUpToTheFileSystemsLimitExportAndLongerOnesSayWhy) {
    // 251 characters plus ".txt" or ".wav" is 255 bytes, the usual longest file name.
    const QString ascii251(251, 'n'), audio255 = QString(251, 'a') + ".wav";
    const QString chinese83 = QString(83, QChar(0x6C49));  // 249 bytes in UTF-8: its text file has 253
    struct Case {
        QString name;
        QString audioName;
        QStringList tree;  // left in the folder
        QString failure;   // the first failure's start; empty: the export succeeds
    } cases[] = {
        {ascii251, audio255, {ascii251, ascii251 + "/" + ascii251 + ".txt", ascii251 + "/" + audio255}, {}},
        {chinese83, "rec_mono.wav", {chinese83, chinese83 + "/" + chinese83 + ".txt", chinese83 + "/rec_mono.wav"}, {}},
        // 252 bytes: its text file would need 256.
        {QString(252, 'm'),
         "rec_mono.wav",
         {QString(252, 'm'), QString(252, 'm') + "/rec_mono.wav"},
         "write text file failed: " + QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))},
        // 256 bytes: not even its folder fits.
        {QString(256, 'k'),
         "rec_mono.wav",
         {},
         "createProjectFolder failed: " + QString::fromLocal8Bit(std::strerror(ENAMETOOLONG))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Each case gets its own folder, named by the name's length in characters.
        const QString dir = QDir(target_).filePath(QString::number(c.name.size()));
        QDir().mkpath(dir);
        const QByteArray audio = pattern(70'000, 5);
        ExportOutcome o = exportTo({project(c.name, audio, {"文字"}, {}, c.audioName)}, "download_all", dir);
        QStringList left = c.tree;
        left.sort();
        EXPECT_EQ(tree(dir), left);
        if (c.failure.isEmpty()) {
            EXPECT_TRUE(o.succeeded) << o.failures.join("; ").toStdString();
            EXPECT_EQ(readAll(dir + "/" + c.name + "/" + c.name + ".txt"), QString("文字").toUtf8());
        } else {
            ASSERT_FALSE(o.failures.isEmpty());
            EXPECT_TRUE(o.failures[0].startsWith(c.failure)) << o.failures[0].toStdString();
        }
        // Where a folder was made, the audio is there whole, even when its text file failed.
        if (!c.tree.isEmpty()) EXPECT_EQ(readAll(dir + "/" + c.name + "/" + c.audioName), audio);
    }
}

// Each file's data is on the disk before it takes its name, and the folders' entries before the
// export ends.
TEST_F(ExportTest, FilesAndFoldersReachTheDiskBeforeTheExportEnds) {
    // 2 << 20 is 2 MiB of audio, several times one project's tiny second audio.
    QList<app::ProjectInfo> projects{project("一", pattern(2 << 20, 1), {"甲"}),
                                     project("二", QByteArray("b"), {"乙"})};
    testing_support::DiskCallLog log;
    ExportOutcome o = exportTo(projects, "download_all", target_);
    ASSERT_TRUE(o.succeeded) << o.failures.join("; ").toStdString();
    using testing_support::DiskCall;
    const std::vector<DiskCall> calls = log.calls();
    // The checks treat an index at or beyond calls.size() as not found.
    auto indexOf = [&](DiskCall::Kind kind, const QString& path, size_t from = 0) {
        return testing_support::indexOfDiskCall(calls, kind, path, from);
    };
    size_t lastRename = 0;
    const QString root = QFileInfo(target_).canonicalFilePath();
    // For each final file, the checks require four things. A rename onto it exists. Its old name
    // is in the same folder. That temporary file got fdatasync before the rename. The folder got
    // fsync after the rename.
    for (const QString& file : {"一/rec_mono.wav", "一/一.txt", "二/rec_mono.wav", "二/二.txt"}) {
        SCOPED_TRACE(file.toStdString());
        const QString final = root + "/" + file;
        const size_t rename = indexOf(DiskCall::Rename, final);
        ASSERT_LT(rename, calls.size());
        const QString temp = calls[rename].path;
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(final).absolutePath());
        EXPECT_LT(indexOf(DiskCall::DataSync, temp), rename);
        EXPECT_LT(indexOf(DiskCall::Sync, QFileInfo(final).absolutePath(), rename), calls.size());
        lastRename = std::max(lastRename, rename);
    }
    // The chosen folder, which got the two project folders.
    EXPECT_LT(indexOf(DiskCall::Sync, root, lastRename), calls.size());
}

TEST_F(ExportTest, PickerStartsAtTheLastFolderOrDownloadsAndRetriesOnAParameterError) {
    app::ProjectInfo p = project("p", QByteArray("a"));
    const QString home = temp_.filePath("home");
    QDir().mkpath(home + "/Downloads");
    // USERPROFILE is unset so only HOME decides where Downloads is looked for.
    qunsetenv("USERPROFILE");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    // Removing the stored folder makes the picker fall back to Downloads.
    app::PlainPreferences::remove(DownloadUtil::kLastFolderKey);

    // Nothing stored: Downloads under HOME; cancelling exports nothing and says nothing.
    EXPECT_FALSE(exportTo({p}, "download_audio", std::nullopt).folderPicked);
    ASSERT_EQ(picker_->asked.size(), 1u);
    EXPECT_EQ(picker_->asked[0], home + "/Downloads");
    // The Downloads folder found once is kept, even when it goes away.
    QDir(home + "/Downloads").removeRecursively();
    exportTo({p}, "download_audio", std::nullopt);
    EXPECT_EQ(picker_->asked[1], home + "/Downloads");
    // A pick is remembered; a remembered folder that is gone gives no starting folder.
    exportTo({p}, "download_audio", target_);
    EXPECT_EQ(app::PlainPreferences::getString(DownloadUtil::kLastFolderKey), target_);
    exportTo({p}, "download_audio", std::nullopt);
    EXPECT_EQ(picker_->asked[3], target_);
    // A stored folder that does not exist gives the picker no starting folder.
    app::PlainPreferences::setString(DownloadUtil::kLastFolderKey, temp_.filePath("gone"));
    exportTo({p}, "download_audio", std::nullopt);
    EXPECT_EQ(picker_->asked[4], std::nullopt);

    // A parameter error opens the picker once more without a starting folder; another error does not.
    app::PlainPreferences::setString(DownloadUtil::kLastFolderKey, target_);
    picker_->asked.clear();
    // The first pick fails with "Invalid Parameter". The retry takes the target_ answer that
    // exportTo queues, so the export succeeds after two picks.
    picker_->answers = {{{}, "Invalid Parameter"}};
    EXPECT_TRUE(exportTo({p}, "download_audio", target_).succeeded);
    EXPECT_EQ(picker_->asked, (std::vector<std::optional<QString>>{target_, std::nullopt}));
    picker_->asked.clear();
    // Any other failure is not retried; the leftover answers are cleared afterwards.
    picker_->answers = {{{}, "portal went away"}, {target_, {}}};
    EXPECT_FALSE(exportTo({p}, "download_audio", target_).folderPicked);
    EXPECT_EQ(picker_->asked.size(), 1u);
    picker_->answers.clear();

    // While a picker is open a second export does nothing at all.
    picker_->hold = true;
    QFuture<ExportOutcome> first = DownloadUtil::run({p}, "download_audio");
    QFuture<ExportOutcome> second = DownloadUtil::run({p}, "download_audio");
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isFinished(); }, 3000));
    EXPECT_FALSE(second.result().folderPicked);
    // Resolving the held pick with nullopt cancels the first export, so it can finish.
    picker_->held->addResult(std::nullopt);
    picker_->held->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished(); }, 3000));
    qputenv("HOME", oldHome);
}

// The window's folder dialog opens where the export starts, and in the home folder when the
// export has no starting folder (not in the program's working folder).
TEST_F(ExportTest, TheWindowsFolderDialogOpensAtHomeWithoutAStartingFolder) {
    // With no picker set, DownloadUtil uses the window's dialog. It asks for it through
    // folderRequested and is ended through folderCancelled.
    DownloadUtil::setFolderPicker(nullptr);
    const QString home = temp_.filePath("home");  // no Downloads in it
    QDir().mkpath(home);
    qunsetenv("USERPROFILE");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.toUtf8());
    QList<QUrl> requested;
    auto c = QObject::connect(DownloadUtil::instance(), &DownloadUtil::folderRequested,
                              [&](const QUrl& initial) { requested << initial; });
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString opensAt;
    } cases[] = {
        {"nothing stored, no Downloads", std::nullopt, home},
        {"the stored folder is gone", temp_.filePath("gone"), home},
        {"the stored folder", target_, target_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            app::PlainPreferences::setString(DownloadUtil::kLastFolderKey, *c.stored);
        else
            app::PlainPreferences::remove(DownloadUtil::kLastFolderKey);
        requested.clear();
        QFuture<std::optional<QString>> pick = DownloadUtil::pickDirectory();
        ASSERT_EQ(requested.size(), 1);
        EXPECT_EQ(requested[0], QUrl::fromLocalFile(c.opensAt));
        // Cancelling resolves the pending pick with nullopt.
        DownloadUtil::instance()->folderCancelled();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pick.isFinished(); }, 3000));
        EXPECT_EQ(pick.result(), std::nullopt);
    }
    QObject::disconnect(c);
    qputenv("HOME", oldHome);
}

TEST_F(ExportTest, ALargeAudioCopiesOffTheEventLoopWithProgress) {
    // 200 << 20 is 200 MiB, large enough for several progress updates.
    const QByteArray audio = pattern(200 << 20, 1);
    app::ProjectInfo p = project("big", audio);
    QList<int> percents;
    // Progress is counted only while exporting, so the reset at the end adds no value.
    auto c = QObject::connect(DownloadUtil::instance(), &DownloadUtil::progressChanged, [&] {
        if (DownloadUtil::instance()->exporting()) percents << DownloadUtil::instance()->percent();
    });
    int turns = 0;  // the event loop keeps turning while the copy runs
    QTimer ticker;
    // A 1 ms timer counts event-loop turns. More than 3 shows the copy did not block the loop.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(1);
    ExportOutcome o = exportTo({p}, "download_audio", target_);
    QObject::disconnect(c);
    EXPECT_TRUE(o.succeeded);
    EXPECT_GT(percents.size(), 3);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.last(), 100);
    EXPECT_GT(turns, 3);
    EXPECT_FALSE(DownloadUtil::instance()->exporting());
    // Hashes are compared so that a mismatch prints two short digests instead of 200 MiB of bytes.
    EXPECT_EQ(QCryptographicHash::hash(readAll(target_ + "/big/rec_mono.wav"), QCryptographicHash::Sha256),
              QCryptographicHash::hash(audio, QCryptographicHash::Sha256));
}

}  // namespace
