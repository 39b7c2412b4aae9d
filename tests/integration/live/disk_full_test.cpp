// A disk that runs full under a recording: the projects folder is a small tmpfs, filled up to
// what each case leaves free, or the database refuses the save's writes as on a full disk. The
// recording stops by itself, keeps what reached the disk with its true length and tells the user;
// what the save cannot write stays on the disk for the next start to finish; a start on a full
// disk says why nothing starts.
#include <QDir>
#include <QFile>
#include <cstring>

#include "l10n/app_localizations.h"
#include "pages/home/recording_card_logic.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "recording_fixture.h"
#include "small_disk.h"
#include "utils/file_util.h"
#include "utils/project_recovery.h"
#include "utils/transcript_journal.h"

using app::RecordTranscribeLogic;
using live_test::RecordingTest;
using live_test::waitUntil;

namespace {

class DiskFull : public RecordingTest {
protected:
    void TearDown() override {
        disk_.unmount();
        RecordingTest::TearDown();
    }

    // A tmpfs of `options` over the projects folder; false, with the reason, where mounting is
    // not allowed (not root, no mount namespace rights).
    bool mountSmallDisk(const char* options, std::string* why) {
        return disk_.mount(app::FileUtil::getRealPath(), options, why);
    }
    // The database refuses the save's writes with the answer SQLite gives on a full disk, as
    // another connection's trigger makes it; dropping the trigger gives the disk back.
    void refuseDatabaseWrites(bool refuse) {
        store_test::rawExec(databaseFile(), refuse ? "CREATE TRIGGER refuse_save BEFORE INSERT ON FileInfo BEGIN "
                                                     "SELECT RAISE(ABORT, 'database or disk is full'); END;"
                                                   : "DROP TRIGGER refuse_save;");
    }
    // Fills the disk until no more than `leave` bytes are free.
    void fill(qint64 leave) { ASSERT_TRUE(disk_.fill(leave)); }
    void unfill() { ASSERT_TRUE(disk_.unfill()); }
    // A recording with live transcription that has at least two final sentences.
    std::shared_ptr<RecordTranscribeLogic> recordWithTranscript() {
        card()->state()->transcribeLanguageType = 2;
        auto logic = RecordingTest::open<RecordTranscribeLogic>("/recordTranscribe", true);
        // Two final sentences in the screen's journal, not only sent by the service: on a slow
        // machine the second can still be on its way when the recording ends.
        if (!logic || !start(*logic) || !record(*logic, 3.0) ||
            !waitUntil([&] { return app::TranscriptJournal::read(journal()).size() >= 2; }, 20000))
            return nullptr;
        return logic;
    }
    QString journal() const { return app::ProjectFileUtil::getJournalPath(project, "ast_original"); }
    // The next start: the store opened again and the interrupted recording finished from its
    // audio and journal.
    void expectTheNextStartFinishesIt() {
        reopen();
        const QList<app::RecoveredProject> recovered = app::ProjectRecovery::recoverInterruptedProjects();
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_EQ(recovered[0].projectId, project.id);
        expectSavedAudio();
        const QList<app::Segment> saved = transcript("ast_original");
        ASSERT_GE(saved.size(), 2);
        EXPECT_EQ(saved[0].insert, "今天我们讨论进度。");
        EXPECT_EQ(stored().summary, RecordTranscribeLogic::summaryOf(saved));
        EXPECT_FALSE(QFile::exists(journal()));
    }
    static const app::AppLocalizations& texts() { return app::AppLocalizations::current(); }
    std::shared_ptr<RecordTranscribeLogic> open() {
        return RecordingTest::open<RecordTranscribeLogic>("/recordTranscribe", false);
    }
    static bool backHome() {
        return waitUntil([] { return router()->current() == "/home"; }, 30000);
    }

    live_test::SmallDisk disk_;
};

}  // namespace

TEST_F(DiskFull, ARecordingThatFillsTheDiskStopsAndSavesWhatWasWritten) {
    std::string why;
    if (!mountSmallDisk("size=1m", &why)) GTEST_SKIP() << why;
    auto logic = open();
    ASSERT_TRUE(logic);
    fill(96 * 1024);  // a few seconds of audio
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(backHome()) << "the recording went on with a full disk";

    // Not even the empty transcript has room: the project waits, incomplete, for the next start.
    EXPECT_EQ(toastCount(texts().recordSaveKeptDiskFull), 1);
    EXPECT_EQ(toastCount(texts().recordDiskFullSaved), 0);
    EXPECT_EQ(toastCount("保存成功"), 0);
    EXPECT_FALSE(stored().complete);
    EXPECT_FALSE(file({}, "ast_original"));
    // The row, the file records and the files agree: the WAV header counts exactly the samples
    // the file holds.
    const QByteArray wav = live_test::readFile(file("mono_wav")->filePath);
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(file("mono_wav")->size, wav.size());
    uint32_t dataLength = 0;
    std::memcpy(&dataLength, wav.constData() + 40, 4);
    EXPECT_EQ(qsizetype(dataLength), wav.size() - 44);
    EXPECT_GE(stored().duration, 1000);
    // The recording stopped near the point where the disk ran full, not long after.
    EXPECT_LT(logic->pcmByteCount(), 30 * live_test::kBytesPerSecond);

    // The next start with space: the audio as it was written, and the Opus file ends with a whole
    // record.
    unfill();
    reopen();
    ASSERT_EQ(app::ProjectRecovery::recoverInterruptedProjects().size(), 1);
    expectSavedAudio();
    EXPECT_EQ(live_test::readFile(file("mono_wav")->filePath), wav);
    EXPECT_TRUE(file({}, "ast_original"));
    EXPECT_TRUE(transcript("ast_original").isEmpty());
    EXPECT_EQ(stored().summary, "暂无转写");
}

TEST_F(DiskFull, ARecordingOnAFullDiskStopsAtOnceAndSaysSo) {
    std::string why;
    if (!mountSmallDisk("size=256k", &why)) GTEST_SKIP() << why;
    auto logic = open();
    ASSERT_TRUE(logic);
    fill(0);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(backHome()) << "the recording went on without a file";

    EXPECT_EQ(toastCount(texts().recordDiskFullNotSaved), 1);
    EXPECT_EQ(toastCount("保存成功"), 0);
    EXPECT_FALSE(stored().complete);
}

TEST_F(DiskFull, TheCardSaysWhyNothingStartsOnAFullDisk) {
    std::string why;
    // Few inodes as well as few bytes: not even the project's folder can be made.
    if (!mountSmallDisk("size=64k,nr_inodes=4", &why)) GTEST_SKIP() << why;
    fill(0);
    for (int i = 0;
         QFile(QDir(app::FileUtil::getRealPath()).filePath(QString("f%1").arg(i))).open(QIODevice::WriteOnly);)
        ASSERT_LT(++i, 100);
    router()->replaceAll("/home");
    app::RecordingCardLogic card;
    card.setCardType(app::RecordingCardType::Transcribe);
    EXPECT_FALSE(card.startRecord());
    EXPECT_EQ(router()->current(), "/home");
    EXPECT_EQ(toastCount(texts().recordStartDiskFull), 1);
}

TEST_F(DiskFull, ATranscriptThatDoesNotFitStaysInItsJournalUntilTheNextStart) {
    std::string why;
    if (!mountSmallDisk("size=1m", &why)) GTEST_SKIP() << why;
    auto logic = recordWithTranscript();
    ASSERT_TRUE(logic);
    fill(0);  // the recording stops by itself; its transcript has no room left
    ASSERT_TRUE(backHome()) << "the recording went on with a full disk";

    EXPECT_EQ(toastCount(texts().recordSaveKeptDiskFull), 1);
    EXPECT_EQ(toastCount(texts().recordDiskFullSaved), 0);
    // Nothing is entered as saved that is not on the disk whole: no transcript row, the project
    // incomplete, the journal kept with the final sentences.
    EXPECT_FALSE(stored().complete);
    EXPECT_FALSE(file({}, "ast_original"));
    EXPECT_TRUE(file("mono_wav"));
    EXPECT_GE(app::TranscriptJournal::read(journal()).size(), 2);

    unfill();
    expectTheNextStartFinishesIt();
}

TEST_F(DiskFull, ADatabaseThatCannotBeWrittenAtTheSaveGoesHomeAndTheNextStartFinishesTheRecording) {
    auto logic = recordWithTranscript();
    ASSERT_TRUE(logic);
    refuseDatabaseWrites(true);
    auto ended = logic->onEndClick("FD2504002002");
    ASSERT_TRUE(backHome()) << "the screen stayed after a failed save";
    ASSERT_TRUE(finished(ended));

    EXPECT_EQ(toastCount(texts().recordSaveKeptDiskFull), 1);
    EXPECT_EQ(toastCount("保存成功"), 0);
    EXPECT_FALSE(stored().complete);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(QFile::exists(app::ProjectFileUtil::getAudioAbsolutePath(project, "mono_wav")));
    EXPECT_GE(app::TranscriptJournal::read(journal()).size(), 2);

    refuseDatabaseWrites(false);
    expectTheNextStartFinishesIt();
}
