// A save cut short, on both recording pages: the whole data folder (database, projects, journals)
// on one small disk that runs full during the recording, and a table of the save's writes made to
// fail one at a time (the database refuses a row through a trigger where the disk cannot pick the
// step). Whatever fails, the screen goes home and says so, the project stays incomplete with its
// audio and journals, a start on a disk still full leaves it so and says so, and the first start
// with space finishes it whole. A power cut after a whole save loses nothing: the save's last
// commit is on the disk before its journals go, and a start that finds the save's documents
// without their rows keeps them.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <iostream>
#include <thread>

#include "disk_call_log.h"
#include "l10n/app_localizations.h"
#include "pages/record_translation/record_translation_logic.h"
#include "recording_fixture.h"
#include "small_disk.h"
#include "utils/file_util.h"
#include "utils/project_recovery.h"
#include "utils/transcript_journal.h"

using app::RecordTranscribeLogic;
using live_test::RecordingTest;
using live_test::waitUntil;

namespace {

struct Page {
    const char* name;
    bool translation;
};

class SaveCutShort : public RecordingTest, public ::testing::WithParamInterface<Page> {
protected:
    // Enough for the database's shared-memory file; far less than a transaction of its 16 KB pages.
    static constexpr qint64 kRoomToOpen = 64 * 1024;

    void SetUp() override {
        RecordingTest::SetUp();
        card()->state()->transcribeLanguageType = 2;
        auto* s = card()->state();
        s->setSourceFirst(true);
        s->setTranslationSourceCode("cn");
        s->setTranslationTargetCode("en");
    }
    void TearDown() override {
        disk_.unmount();
        RecordingTest::TearDown();
    }

    bool translation() const { return GetParam().translation; }
    // The rows of a finished recording: WAV, Opus, transcript and, on the translation page, its
    // translation.
    int finishedRows() const { return translation() ? 4 : 3; }

    // The data folder moves onto a tmpfs of `options`, the database with it; false, with the
    // reason, where mounting is not allowed.
    bool moveDataToSmallDisk(const char* options, std::string* why) {
        app::DatabaseUtil::closeForTest();
        const bool mounted = disk_.mount(support_, options, why);
        if (mounted) app::FileUtil::initCreateDir(support_);
        EXPECT_FALSE(app::DatabaseUtil::initDatabase());
        // Opened again, as a start finds the database of an earlier run.
        reopen();
        return mounted;
    }

    // A recording with live recognition whose journals hold at least two final sentences each.
    std::shared_ptr<RecordTranscribeLogic> recordWithTranscript() {
        std::shared_ptr<RecordTranscribeLogic> logic;
        if (translation())
            logic = RecordingTest::open<app::RecordTranslationLogic>("/recordTranslation", true, "meeting", "cn", "en");
        else
            logic = RecordingTest::open<RecordTranscribeLogic>("/recordTranscribe", true);
        auto journalled = [this] {
            return app::TranscriptJournal::read(journal("ast_original")).size() >= 2 &&
                   (!translation() || app::TranscriptJournal::read(journal("ast_translation")).size() >= 2);
        };
        if (!logic || !start(*logic) || !record(*logic, 3.0) || !waitUntil(journalled, 20000)) return nullptr;
        return logic;
    }
    QString journal(const QString& jsonType) const { return app::ProjectFileUtil::getJournalPath(project, jsonType); }
    QStringList journals() const {
        QStringList list = {journal("ast_original")};
        if (translation()) list << journal("ast_translation");
        return list;
    }

    static bool backHome() {
        return waitUntil([] { return router()->current() == "/home"; }, 30000);
    }
    static const app::AppLocalizations& texts() { return app::AppLocalizations::current(); }

    // A start: the database opened again and the recovery run as the start-up runs it. `between`
    // runs while the program is not running.
    QList<app::RecoveredProject> restart(
        app::RecoveryFailures* failures, const std::function<void()>& between = [] {}) {
        app::DatabaseUtil::closeForTest();
        between();
        if (const auto failed = app::DatabaseUtil::initDatabase()) {
            ADD_FAILURE() << "the database did not open: " << failed->toStdString();
            return {};
        }
        return app::ProjectRecovery::recoverInterruptedProjects(failures);
    }

    // What was left for the next start: the project incomplete, its audio and journals on the disk.
    void expectLeftForTheNextStart() {
        EXPECT_FALSE(stored().complete);
        EXPECT_TRUE(QFile::exists(app::ProjectFileUtil::getAudioAbsolutePath(project, "mono_wav")));
        for (const QString& path : journals())
            EXPECT_GE(app::TranscriptJournal::read(path).size(), 2) << path.toStdString();
    }

    // Every row once, both documents whole, the summary of the transcript, the WAV's length, and
    // the journals gone.
    void expectFinished() {
        expectSavedAudio();
        const QList<app::FileInfo> rows = files();
        EXPECT_EQ(rows.size(), finishedRows());
        for (const app::FileInfo& row : rows) {
            EXPECT_EQ(row.size, QFileInfo(row.filePath).size()) << row.fileName.toStdString();
            EXPECT_EQ(row.duration, stored().duration) << row.fileName.toStdString();
        }
        const QList<app::Segment> original = transcript("ast_original");
        EXPECT_GE(original.size(), 2);
        if (translation()) EXPECT_GE(transcript("ast_translation").size(), 2);
        EXPECT_EQ(stored().summary, RecordTranscribeLogic::summaryOf(original));
        EXPECT_NE(stored().summary, "暂无转写");
        for (const QString& path : journals()) EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }

    // One line of what the database and the project folder hold.
    void describe(const char* moment) const {
        const app::ProjectInfo p = stored();
        std::cout << GetParam().name << ", " << moment << ": complete " << p.complete << ", duration " << p.duration
                  << " ms, summary \"" << p.summary.toStdString() << "\", rows [";
        for (const app::FileInfo& row : files())
            std::cout << ' ' << (row.fileType == "audio" ? row.audioType : row.jsonType)->toStdString() << ' '
                      << row.duration.value_or(-1) << " ms";
        std::cout << " ], folder [";
        for (const QFileInfo& f : QDir(p.path).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
            std::cout << ' ' << f.fileName().toStdString() << ' ' << f.size();
        std::cout << " ]" << std::endl;
    }

    live_test::SmallDisk disk_;
};

}  // namespace

TEST_P(SaveCutShort, ARecordingThatFillsTheDataDiskIsFinishedByTheFirstStartWithSpace) {
    std::string why;
    if (!moveDataToSmallDisk("size=3m", &why)) GTEST_SKIP() << why;
    auto logic = recordWithTranscript();
    ASSERT_TRUE(logic);
    ASSERT_TRUE(disk_.fill(0));  // the recording stops by itself
    ASSERT_TRUE(backHome()) << "the recording went on with a full disk";
    describe("after the full disk");
    EXPECT_EQ(toastCount(texts().recordSaveKeptDiskFull), 1);
    EXPECT_EQ(toastCount("保存成功"), 0);
    expectLeftForTheNextStart();

    // A start on the disk still full fails cleanly, says why and keeps everything. The space the
    // closing database gave back is taken again, all but the room the database needs to open (on
    // a disk without it the start stops at the database and says so).
    const QByteArray wav = live_test::readFile(app::ProjectFileUtil::getAudioAbsolutePath(project, "mono_wav"));
    QList<QByteArray> kept;
    for (const QString& path : journals()) kept << live_test::readFile(path);
    app::RecoveryFailures failures;
    EXPECT_TRUE(restart(&failures, [this] { ASSERT_TRUE(disk_.fill(kRoomToOpen)); }).isEmpty());
    ASSERT_TRUE(app::DatabaseUtil::isOpen());
    describe("after a start on the full disk");
    EXPECT_EQ(failures.projects, 1);
    EXPECT_TRUE(failures.diskFull);
    expectLeftForTheNextStart();
    EXPECT_EQ(live_test::readFile(app::ProjectFileUtil::getAudioAbsolutePath(project, "mono_wav")), wav);
    for (qsizetype i = 0; i < kept.size(); ++i) EXPECT_EQ(live_test::readFile(journals()[i]), kept[i]);

    ASSERT_TRUE(disk_.unfill());
    const QList<app::RecoveredProject> recovered = restart(&failures);
    ASSERT_TRUE(app::DatabaseUtil::isOpen());
    describe("after the next start with space");
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_EQ(recovered[0].projectId, project.id);
    EXPECT_EQ(failures.projects, 0);
    expectFinished();
}

TEST_P(SaveCutShort, WhicheverWriteOfTheSaveFailsTheFirstStartWithSpaceFinishesTheRecording) {
    // The data folder on a disk that runs out of files where the step is a document's; where no
    // disk can be mounted the database's steps run in the temporary folder.
    std::string why;
    const bool smallDisk = moveDataToSmallDisk("size=64m,nr_inodes=2048", &why);
    auto refuse = [this](const QString& when) {
        const QString sql =
            "CREATE TRIGGER refuse_step " + when + " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;";
        store_test::rawExec(databaseFile(), sql.toUtf8().constData());
    };
    struct Step {
        const char* name;
        std::function<void()> fail;  // before the save
        std::function<void()> free;  // before the start with space
        bool translationOnly = false;
        bool onSmallDisk = false;
    };
    const auto dropTrigger = [this] { store_test::rawExec(databaseFile(), "DROP TRIGGER refuse_step;"); };
    const std::vector<Step> steps = {
        {"WAV row", [&] { refuse("BEFORE INSERT ON FileInfo WHEN NEW.audioType = 'mono_wav'"); }, dropTrigger},
        {"Opus row", [&] { refuse("BEFORE INSERT ON FileInfo WHEN NEW.audioType = 'mono_opus'"); }, dropTrigger},
        {"transcript document", [this] { ASSERT_TRUE(disk_.useUpFiles(0)); },
         [this] { ASSERT_TRUE(disk_.releaseFiles()); }, false, true},
        // Room for one more file: the transcript fits, the translation does not.
        {"translation document", [this] { ASSERT_TRUE(disk_.useUpFiles(1)); },
         [this] { ASSERT_TRUE(disk_.releaseFiles()); }, true, true},
        {"transcript row", [&] { refuse("BEFORE INSERT ON FileInfo WHEN NEW.jsonType = 'ast_original'"); },
         dropTrigger},
        // The update after the last file row: the project's own last step.
        {"project update",
         [&] {
             refuse(QString("BEFORE UPDATE ON ProjectInfo WHEN (SELECT count(*) FROM FileInfo WHERE projectInfoId = "
                            "NEW.id) = %1")
                        .arg(finishedRows()));
         },
         dropTrigger},
    };
    QStringList skipped;
    for (const Step& step : steps) {
        if (step.translationOnly && !translation()) continue;
        if (step.onSmallDisk && !smallDisk) {
            skipped << step.name;
            continue;
        }
        SCOPED_TRACE(step.name);
        presenter_.toasts.clear();
        auto logic = recordWithTranscript();
        ASSERT_TRUE(logic);
        step.fail();
        auto ended = logic->onEndClick(translation() ? "FD2505002002" : "FD2504002002");
        ASSERT_TRUE(backHome()) << "the screen stayed after a failed save";
        ASSERT_TRUE(finished(ended));
        EXPECT_EQ(toastCount(texts().recordSaveKeptDiskFull), 1);
        EXPECT_EQ(toastCount("保存成功"), 0);
        expectLeftForTheNextStart();

        step.free();
        app::RecoveryFailures failures;
        const QList<app::RecoveredProject> recovered = restart(&failures);
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_EQ(recovered[0].projectId, project.id);
        EXPECT_EQ(failures.projects, 0);
        expectFinished();
    }
    if (!skipped.isEmpty()) GTEST_SKIP() << skipped.join(", ").toStdString() << " not tried: " << why;
}

// A power cut right after a whole save: its documents and the removal of its journals are on the
// disk, and every commit of the save since the last checkpoint is taken back, as SQLite's WAL with
// unsynced commits allows. The next start keeps what the documents hold.
TEST_P(SaveCutShort, APowerCutAfterTheSaveLeavesTheDocumentsAsTheSaveWroteThem) {
    auto logic = recordWithTranscript();
    ASSERT_TRUE(logic);
    auto ended = logic->onEndClick(translation() ? "FD2505002002" : "FD2504002002");
    ASSERT_TRUE(backHome());
    ASSERT_TRUE(finished(ended));
    describe("after the save");
    const app::ProjectInfo saved = stored();
    QMap<QString, QByteArray> documents;
    for (const app::FileInfo& row : files())
        if (row.fileType == "json") documents[row.filePath] = live_test::readFile(row.filePath);
    ASSERT_EQ(documents.size(), finishedRows() - 2);

    // What the save's commits had written since the project was made.
    const QString takenBack =
        QStringLiteral(
            "UPDATE ProjectInfo SET complete = 0, summary = '', duration = 0, size = 0 WHERE id = %1;"
            "DELETE FROM FileInfo WHERE projectInfoId = %1;")
            .arg(project.id);
    app::RecoveryFailures failures;
    const QList<app::RecoveredProject> recovered =
        restart(&failures, [&] { store_test::rawExec(databaseFile(), takenBack.toUtf8().constData()); });
    ASSERT_EQ(recovered.size(), 1);
    describe("after the power cut and the next start");
    EXPECT_EQ(failures.projects, 0);
    expectFinished();
    for (auto it = documents.cbegin(); it != documents.cend(); ++it)
        EXPECT_EQ(live_test::readFile(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(stored().summary, saved.summary);
    EXPECT_EQ(stored().duration, saved.duration);
    EXPECT_EQ(stored().size, saved.size);
}

// What the save stored is on the disk before the journals that stand in for it go: the audio
// first (the WAV file's samples and patched header, the Opus records), then the commit that marks
// the project complete, then the journals' removal.
TEST_P(SaveCutShort, TheSaveIsOnTheDiskBeforeItsJournalsGo) {
    auto logic = recordWithTranscript();
    ASSERT_TRUE(logic);
    const QString wal = QFileInfo(databaseFile() + "-wal").canonicalFilePath();
    ASSERT_FALSE(wal.isEmpty());
    std::vector<testing_support::DiskCall> calls;
    {
        testing_support::DiskCallLog log;
        auto ended = logic->onEndClick(translation() ? "FD2505002002" : "FD2504002002");
        ASSERT_TRUE(backHome());
        ASSERT_TRUE(finished(ended));
        // The save is told finished once its commit is on the disk; the journals go after that,
        // off the event loop.
        const auto journalsGone = [this] {
            for (const QString& path : journals())
                if (QFile::exists(path)) return false;
            return true;
        };
        EXPECT_TRUE(waitUntil(journalsGone, 10000));
        calls = log.calls();
    }
    ASSERT_TRUE(stored().complete);
    const QString folder = QFileInfo(project.path).canonicalFilePath() + "/";
    size_t firstRemoval = calls.size();
    for (const QString& path : journals()) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(QFile::exists(path));
        const QString journal = folder + QFileInfo(path).fileName();
        const size_t removal = testing_support::indexOfDiskCall(calls, testing_support::DiskCall::Unlink, journal);
        ASSERT_LT(removal, calls.size());
        EXPECT_TRUE(testing_support::flushedBefore(calls, wal, removal));
        firstRemoval = std::min(firstRemoval, removal);
    }
    // The commit that marks the project complete: the last flush of the database's log before the
    // journals go.
    size_t commit = calls.size();
    for (size_t i = 0; i < firstRemoval; ++i)
        if (calls[i].path == wal &&
            (calls[i].kind == testing_support::DiskCall::DataSync || calls[i].kind == testing_support::DiskCall::Sync))
            commit = i;
    ASSERT_LT(commit, firstRemoval);
    const QString wav = folder + QFileInfo(file("mono_wav")->filePath).fileName();
    const QString opus = folder + QFileInfo(file("mono_opus")->filePath).fileName();
    // The order as the disk saw it: the audio's writes and flushes, the database log's flushes and
    // the removals (most of the audio was written before the log opened).
    std::cout << "disk calls of the save on the " << GetParam().name << " page:\n";
    const char* kinds[] = {"fdatasync", "fsync", "rename", "unlink", "write", "flushed"};
    for (size_t i = 0; i < calls.size(); ++i) {
        const testing_support::DiskCall& c = calls[i];
        const bool audio = c.path == wav || c.path == opus;
        const bool walFlush = c.path == wal && c.kind != testing_support::DiskCall::Write;
        if (audio || walFlush || c.kind == testing_support::DiskCall::Unlink)
            std::cout << "  #" << i << " " << kinds[c.kind] << " " << QFileInfo(c.path).fileName().toStdString()
                      << (c.thread == calls[commit].thread ? "" : " (another thread)") << "\n";
    }
    EXPECT_TRUE(testing_support::flushedAfterLastWriteBefore(calls, wav, commit)) << "the WAV file";
    EXPECT_TRUE(testing_support::flushedAfterLastWriteBefore(calls, opus, commit)) << "the Opus file";
    // No flush of the stop holds the window still: the audio's, the documents', their folders'
    // and the commit's all run on workers.
    for (const testing_support::DiskCall& c : calls)
        if (c.kind == testing_support::DiskCall::DataSync || c.kind == testing_support::DiskCall::Sync)
            EXPECT_NE(c.thread, std::this_thread::get_id())
                << kinds[c.kind] << " " << c.path.toStdString() << " on the event loop";
}

INSTANTIATE_TEST_SUITE_P(Pages, SaveCutShort, ::testing::Values(Page{"transcribe", false}, Page{"translation", true}),
                         [](const ::testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });
