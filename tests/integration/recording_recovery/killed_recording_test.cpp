// A recording process killed (SIGKILL) at chosen moments, then a start: the project it left is
// recovered with its audio up to the last 250 ms (all of it when killed while paused), its
// transcript as far as the journal kept it, and its file rows. The program runs itself as the recording process
// (RecordingChild.DISABLED_RecordsUntilKilled), which writes into this test's store.
#include <signal.h>

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "native_audio_factory.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "recording_fixture.h"
#include "store_fixture.h"
#include "temp_home.h"
#include "utils/project_recovery.h"

using app::RecordTranscribeLogic;
using live_test::kBytesPerSecond;
using live_test::RecordingTest;
using live_test::waitUntil;

namespace {

constexpr const char* kChildVariable = "TALLIVOX_RECOVERY_CHILD_SUPPORT";
// The user's data folder of every run, as for the real program started again after a kill: the
// host finds there the output a killed run replaced and gives it back.
constexpr const char* kDataHomeVariable = "TALLIVOX_RECOVERY_DATA_HOME";
constexpr qint64 kPauseAtBytes = 4 * kBytesPerSecond + kBytesPerSecond / 2;  // after two sentences

// The recording process: records with live recognition into the support folder it is given,
// pauses once after two sentences and continues, and reports its progress until it is killed.
class RecordingChild : public RecordingTest {
protected:
    static void SetUpTestSuite() { setUpInAChildProcess(kDataHomeVariable); }
};

}  // namespace

TEST_F(RecordingChild, DISABLED_RecordsUntilKilled) {
    const QString support = qEnvironmentVariable(kChildVariable);
    ASSERT_FALSE(support.isEmpty());
    app::DatabaseUtil::closeForTest();
    ASSERT_TRUE(app::PrefUtil::setString("supportPath", support));
    ASSERT_FALSE(app::DatabaseUtil::initDatabase());
    // The killed process removes nothing: the test removes these two folders for it.
    std::cout << "home " << testing_support::temporaryHome().toStdString() << std::endl;
    std::cout << "store " << temp_.path().toStdString() << std::endl;

    auto logic = RecordingTest::open<RecordTranscribeLogic>("/recordTranscribe", true);
    ASSERT_TRUE(logic);
    std::cout << "project " << project.id << std::endl;
    bool paused = false, resumed = false;
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        int finals = 0;
        for (const app::Segment& s : logic->state()->savedSegments) finals += s.attributes.isFinal ? 1 : 0;
        std::cout << "progress " << logic->pcmByteCount() << ' ' << finals << ' ' << paused << ' ' << resumed
                  << std::endl;
    });
    progress.start(20);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(waitUntil([&] { return logic->pcmByteCount() >= kPauseAtBytes; }, 30000));
    logic->onRestoreClick();
    // Reported once the host has paused and every block it made before has arrived: a call's
    // answer travels behind the blocks posted before it.
    ASSERT_TRUE(waitUntil([] { return window->nativeAudioFactory && window->nativeAudioFactory->isPaused; }, 10000));
    auto roundTrip = app::NativeAudioUtil::checkMicActive();
    ASSERT_TRUE(waitUntil([&] { return roundTrip.isFinished(); }, 10000));
    paused = true;
    QTest::qWait(800);
    logic->onRestoreClick();
    resumed = true;
    waitUntil([] { return false; }, 60000);  // until killed
    FAIL() << "not killed";
}

namespace {

struct Progress {
    qint64 pcm = 0;
    int finals = 0;
    bool paused = false, resumed = false;
};

class KilledRecording : public store_test::StoreTest {
protected:
    static void SetUpTestSuite() {
        sound = new testing_support::PulseServer;
        QString error;
        ASSERT_TRUE(sound->start(&error)) << error.toStdString();
    }
    static void TearDownTestSuite() { delete sound; }

    // Runs the recording process until `killAt` holds for its progress, then kills it; the last
    // progress it reported, or nothing when it never got there.
    std::optional<Progress> recordAndKill(const std::function<bool(const Progress&)>& killAt) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildVariable, support_);
        env.insert(kDataHomeVariable, qEnvironmentVariable("XDG_DATA_HOME"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        std::optional<Progress> last;
        bool killed = false;
        QStringList leftFolders;
        QByteArray pending;
        QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] {
            pending += child.readAllStandardOutput();
            qsizetype end;
            while (!killed && (end = pending.indexOf('\n')) >= 0) {
                const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
                pending.remove(0, end + 1);
                const bool folder = words.value(0) == "home" || words.value(0) == "store";
                if (folder) leftFolders << QString::fromUtf8(words.value(1));
                if (words.value(0) != "progress" || words.size() < 5) {
                    // The recording process's own test output says why it did not get there.
                    if (!folder && words.value(0) != "project") std::cerr << words.join(' ').data() << '\n';
                    continue;
                }
                last = Progress{words[1].toLongLong(), words[2].toInt(), words[3] == "1", words[4] == "1"};
                if (killAt(*last)) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    killed = true;
                }
            }
        });
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=RecordingChild.DISABLED_RecordsUntilKilled"});
        EXPECT_TRUE(child.waitForStarted(10000));
        EXPECT_TRUE(waitUntil([&] { return killed || child.state() == QProcess::NotRunning; }, 90000));
        if (!killed) child.kill();
        child.waitForFinished(10000);
        for (const QString& folder : leftFolders)
            if (folder.startsWith(QDir::tempPath() + '/')) QDir(folder).removeRecursively();
        if (!killed) return std::nullopt;
        return last;
    }

    static testing_support::PulseServer* sound;
};

testing_support::PulseServer* KilledRecording::sound = nullptr;

}  // namespace

TEST_F(KilledRecording, AStartRecoversWhatTheKilledRecordingLeft) {
    struct Moment {
        const char* name;
        std::function<bool(const Progress&)> killAt;
    };
    const std::vector<Moment> moments = {
        {"first audio", [](const Progress& p) { return p.pcm > 0; }},
        {"mid first sentence", [](const Progress& p) { return p.pcm >= kBytesPerSecond && p.finals == 0; }},
        {"after two sentences", [](const Progress& p) { return p.finals >= 2 && !p.paused; }},
        {"while paused", [](const Progress& p) { return p.paused && !p.resumed; }},
        {"a sentence after the pause", [](const Progress& p) { return p.resumed && p.finals >= 3; }},
    };
    std::cout << "moment | audio counted at kill | audio recovered | lost | duration | segments | file rows\n";
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        const std::optional<Progress> atKill = recordAndKill(m.killAt);
        ASSERT_TRUE(atKill) << "the recording never reached the moment";

        // The start after the crash.
        reopen();
        const QList<app::RecoveredProject> recovered = app::ProjectRecovery::recoverInterruptedProjects();
        ASSERT_EQ(recovered.size(), 1);
        const app::ProjectInfo p = *app::DatabaseUtil::findProjectById(recovered[0].projectId);
        EXPECT_TRUE(p.complete);
        const QList<app::FileInfo> rows = app::DatabaseUtil::findByProjectInfoId(p.id);
        ASSERT_EQ(rows.size(), 3);
        QByteArray wav, opus;
        QList<app::Segment> segments;
        for (const app::FileInfo& row : rows) {
            const QByteArray bytes = live_test::readFile(row.filePath);
            EXPECT_EQ(row.size, bytes.size());
            EXPECT_EQ(row.duration, p.duration);
            if (row.audioType == "mono_wav") wav = bytes;
            if (row.audioType == "mono_opus") opus = bytes;
            if (row.jsonType == "ast_original") segments = app::Segment::decodeDocument(bytes);
        }
        // The audio: at most the last 250 ms of what the recording had counted is missing (none
        // of it during a pause), the header says what the file holds, and the Opus file is whole
        // records.
        ASSERT_GE(wav.size(), 44);
        const qint64 data = wav.size() - 44;
        EXPECT_EQ(uint32_t(uint8_t(wav[40]) | uint8_t(wav[41]) << 8 | uint8_t(wav[42]) << 16 | uint8_t(wav[43]) << 24),
                  uint32_t(data));
        const bool whilePaused = atKill->paused && !atKill->resumed;
        EXPECT_GE(data + (whilePaused ? 0 : kBytesPerSecond / 4), atKill->pcm);
        EXPECT_EQ(p.duration, data / kBytesPerSecond * 1000);
        const int records = live_test::decodableRecords(opus);
        EXPECT_GE(records, 0);
        // Opus records reach their file one by one and the WAV every 250 ms: the Opus file, and
        // the sentences recognised from it, may run up to 250 ms past the WAV's end.
        EXPECT_LE(qint64(records) * 1280, data + kBytesPerSecond / 4);
        // The transcript: every final sentence the recording had, on the recording's timeline.
        EXPECT_GE(segments.size(), atKill->finals);
        EXPECT_LE(segments.size(), atKill->finals + 1);
        int64_t previousEnd = 0;
        for (const app::Segment& s : segments) {
            EXPECT_TRUE(s.attributes.isFinal);
            EXPECT_GE(s.attributes.shorthandStart().value_or(-1), previousEnd);
            previousEnd = s.attributes.shorthandEnd().value_or(0);
            EXPECT_LE(previousEnd, data * 1000 / kBytesPerSecond + 250);
        }
        std::cout << m.name << " | " << atKill->pcm * 1000 / kBytesPerSecond << " ms | "
                  << data * 1000 / kBytesPerSecond << " ms | "
                  << std::max<qint64>(0, atKill->pcm - data) * 1000 / kBytesPerSecond << " ms | " << p.duration
                  << " ms | " << segments.size() << " | " << rows.size() << std::endl;
        app::DatabaseUtil::deleteProject(p.id);
    }
}
