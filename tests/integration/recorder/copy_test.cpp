// Copies of a project's WAV audio to the simulated recorder: byte for byte, the name-clash
// answers, retries, failures, abort and unplug.
#include <QDir>
#include <QElapsedTimer>
#include <QFuture>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "utils/log_util.h"

#include "recorder_fixture.h"
#include "services/usb/usb_transfer_file_service.h"

using app::UsbTransferFileAbortController;
using app::UsbTransferFileService;
using recorder_sim::Fault;
using recorder_sim::FaultKind;
using recorder_test::RecorderTest;
using recorder_test::waitUntil;

namespace {

// Each test lists the simulated recorder with listedRecorder, starts a send through copy and reads
// its end through wait. A copy's result shows in two places: the future's code or error, and the
// project's stored transferProgress, which these tests expect at 2 after a success and -1 after a
// failure.
class CopyTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        // Short timings keep the retry cases fast. The giving-up test expects exactly 4 frames
        // because of maxFailedChunksInARow here, and the retry cases depend on maxRetries being 3.
        UsbTransferFileService::instance().setTimingForTest(
            {.delayedRetryMs = 5, .progressIntervalMs = 0, .maxRetries = 3, .maxFailedChunksInARow = 4});
    }
    // Uses EXPECT rather than ASSERT, so a failed attach is recorded but the simulator is still
    // returned. The abort test calls this twice to have a second recorder listed.
    serial_test::Simulator& listedRecorder() {
        auto& sim = recorder();
        EXPECT_TRUE(attach(qpath(sim)));
        return sim;
    }
    struct Outcome {
        std::optional<int> code;
        QString error;
    };
    // An empty code means the copy did not end with a value. That happens either after 20 s with
    // no end, which gives the error "timeout", or when result() rethrew the exception stored in
    // the future. The exception's text becomes the error, and the abort test compares it word for
    // word.
    static Outcome wait(QFuture<int> future) {
        if (!waitUntil([&] { return future.isFinished(); }, 20000)) {
            ADD_FAILURE() << "the copy did not end";
            return {std::nullopt, QStringLiteral("timeout")};
        }
        try {
            return {future.result(), {}};
        } catch (const std::exception& e) {
            return {std::nullopt, QString::fromUtf8(e.what())};
        }
    }
    // A fresh abort controller is made when none is given, so only tests that abort need to hold
    // one.
    static QFuture<int> copy(const app::ProjectInfo& p, std::shared_ptr<UsbTransferFileAbortController> handle = {}) {
        return UsbTransferFileService::instance().send(
            p, handle ? handle : std::make_shared<UsbTransferFileAbortController>());
    }
};

}  // namespace

// The expected frame count is the size rounded up to whole 2560-byte frames. For example, 6000
// bytes gives (6000+2559)/2560 = 3, 51208 bytes gives 21 because the 8 bytes past 20 full frames
// need one more, and 0 bytes gives 0. The name's space arrives as an underscore, with ".pcm"
// appended.
TEST_F(CopyTest, AudioArrivesByteForByteWithStateAndProgress) {
    auto& sim = listedRecorder();
    sim.setAckLatency(1);
    for (int size : {0, 6000, 51'200 + 8}) {
        QByteArray audio = pcm(size, size);
        app::ProjectInfo p = project(audio, QStringLiteral("会议 记录%1").arg(size));
        Outcome o = wait(copy(p));
        ASSERT_EQ(o.code, 0) << o.error.toStdString();
        auto sessions = sim.sessions();
        ASSERT_FALSE(sessions.empty());
        EXPECT_TRUE(sessions.back().ended);
        EXPECT_EQ(sessions.back().realtime, 0);
        EXPECT_EQ(sessions.back().fileName, "会议_记录" + std::to_string(size) + ".pcm");
        EXPECT_EQ(received(sessions.back()), audio) << size;
        EXPECT_EQ(sessions.back().audioFrames, (size + 2559) / 2560);
        app::ProjectInfo after = stored(p.id);
        EXPECT_EQ(after.transferProgress, 2);
        if (size > 0) EXPECT_GT(after.transferPercent, 0);
    }
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));  // the copy closed its port
}

// Each case sets the stored state and the user's answer. Cancel and the close icon end with code
// 20000 and leave the state as it was. Save both and replace succeed and send keepOldFile 1 and 0.
// A stored -1 (a failed last copy) skips the question entirely.
TEST_F(CopyTest, NameClashAnswers) {
    auto& sim = listedRecorder();
    sim.setFileStatus(recorder_sim::FileStatus::NameExists);
    struct Case {
        const char* name;
        int storedState;
        std::vector<app::DialogAnswer> choices;
        std::optional<int> code;
        std::optional<int> keepOldFile;
        int stateAfter;
        bool asked;
    } cases[] = {
        {"cancel keeps the state", 2, {app::DialogAnswer::Cancel}, 20000, std::nullopt, 2, true},
        {"close icon is cancel", 0, {app::DialogAnswer::Close}, 20000, std::nullopt, 0, true},
        {"save both", 0, {app::DialogAnswer::SaveBoth}, 0, 1, 2, true},
        {"replace", 0, {app::DialogAnswer::Replace}, 0, 0, 2, true},
        {"last copy failed: no question", -1, {}, 0, std::nullopt, 2, false},
    };
    for (const Case& c : cases) {
        app::ProjectInfo p = project(pcm(3000));
        // The state is written first and the project read back, so the copy starts from the stored
        // value.
        app::DatabaseUtil::updateProjectAttributes(p.id, {.transferProgress = c.storedState});
        p = stored(p.id);
        presenter_.choices = c.choices;
        // The presenter and simulator keep everything from earlier cases, so only the difference
        // from these counts belongs to this case.
        size_t dialogs = presenter_.dialogs.size(), sessions = sim.sessions().size();
        Outcome o = wait(copy(p));
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(presenter_.dialogs.size() - dialogs, c.asked ? 1u : 0u) << c.name;
        if (c.asked) EXPECT_TRUE(presenter_.dialogs.back().contains("会议_记录")) << c.name;
        EXPECT_EQ(stored(p.id).transferProgress, c.stateAfter) << c.name;
        if (c.code == 0) {
            ASSERT_EQ(sim.sessions().size(), sessions + 1) << c.name;
            EXPECT_EQ(sim.sessions().back().keepOldFile, c.keepOldFile) << c.name;
        }
    }
}

// The name-clash question stays open a while: the speed shown and the log's summary count only
// the time the data took, never the time the user took to answer.
TEST_F(CopyTest, TheSpeedCountsTheDataNotTheQuestion) {
    // Logging goes to a temporary folder for this test only. The flag and logging are put back
    // after the log is read.
    QTemporaryDir logs;
    app::LogUtil::resetForTest();
    app::FileUtil::writeFlagJson(1);
    app::LogUtil::init(logs.path());
    auto& sim = listedRecorder();
    sim.setFileStatus(recorder_sim::FileStatus::NameExists);
    sim.setAckLatency(5);  // every chunk reports: the last report holds every byte
    const int size = 20 * 2560;
    app::ProjectInfo p = project(pcm(size));
    QFuture<int> future = copy(p);
    // The presenter holds pending while the question is open. Answering through it is what lets
    // the copy go on.
    ASSERT_TRUE(waitUntil([&] { return bool(presenter_.pending); }, 10000));
    QElapsedTimer open;
    open.start();
    // The predicate is never true, so this always waits the full 1.5 s.
    waitUntil([] { return false; }, 1500);  // the user reads the question
    ASSERT_GE(open.elapsed(), 1500);
    QElapsedTimer data;
    data.start();
    presenter_.pending(app::DialogAnswer::Replace);
    Outcome o = wait(future);
    // The +1 keeps the division below from being by zero. For example, if the data took 99 ms,
    // then dataMs is 100 and the bound is 51200*1000/100 = 512000 B/s. If the 1.5 s question had
    // counted, the speed could be at most about 51200*1000/1600 = 32000.
    const qint64 dataMs = data.elapsed() + 1;
    ASSERT_EQ(o.code, 0) << o.error.toStdString();
    // bytes / seconds since the data started: at least what the time since the answer allows.
    EXPECT_GE(stored(p.id).transferSpeedBps, qint64(size) * 1000 / dataMs);

    app::LogUtil::flush();
    QString log;
    for (const QString& name : QDir(logs.path()).entryList(QDir::Files)) {
        QFile f(QDir(logs.path()).filePath(name));
        if (f.open(QIODevice::ReadOnly)) log += QString::fromUtf8(f.readAll());
    }
    app::FileUtil::writeFlagJson(0);
    app::LogUtil::resetForTest();
    const QRegularExpressionMatch duration =
        QRegularExpression(R"(\[Transfer Summary\] Duration: ([0-9.]+) s)").match(log);
    ASSERT_TRUE(duration.hasMatch()) << log.toStdString();
    // The summary's seconds, in milliseconds, may exceed the measured data time by only 10 ms.
    EXPECT_LE(duration.captured(1).toDouble() * 1000, double(dataMs) + 10);
}

// The copy's code is 0 in every case. A lost or refused chunk shows only in the stored state of
// -1. Three refusals with status 10000 are recovered within maxRetries, but four with 10001 are
// not.
TEST_F(CopyTest, RetriesRecoverAndLostChunksFailTheCopy) {
    auto& sim = listedRecorder();
    struct Case {
        const char* name;
        Fault fault;
        int stateAfter;
    } cases[] = {
        {"status 10000 three times, then ack", {Fault::Target::Audio, 0, FaultKind::Status, 10000, 0, 3}, 2},
        // The recorder kept the frame whose answer was lost, so it holds that chunk twice.
        {"no answer once", {Fault::Target::Audio, 0, FaultKind::Silence, 0, 0, 1}, 2},
        {"status 10001 four times: lost", {Fault::Target::Audio, 0, FaultKind::Status, 10001, 0, 4}, -1},
        {"status 5: given up", {Fault::Target::Audio, 0, FaultKind::Status, 5, 0, 1}, -1},
    };
    for (const Case& c : cases) {
        // Each case starts without the last case's fault and with a new project, so one case's
        // state cannot pass into the next.
        sim.clearFaults();
        QByteArray audio = pcm(3 * 2560);
        app::ProjectInfo p = project(audio);
        sim.addFault(c.fault);
        Outcome o = wait(copy(p));
        EXPECT_EQ(o.code, 0) << c.name;
        EXPECT_EQ(stored(p.id).transferProgress, c.stateAfter) << c.name;
        if (c.stateAfter == 2 && std::string(c.name) != "no answer once")
            EXPECT_EQ(received(sim.sessions().back()), audio) << c.name;
    }
}

// A recorder that refuses chunk after chunk is given up on, but its transfer is still ended.
TEST_F(CopyTest, GivingUpAfterRefusedChunksInARowStillSendsTheEnd) {
    // A single fault with no count refuses every chunk. The copy stops after four in a row, yet
    // the session still ends and the port is closed.
    auto& sim = listedRecorder();
    sim.addFault({Fault::Target::Audio, 0, FaultKind::Status, 5});  // every chunk refused
    app::ProjectInfo p = project(pcm(10 * 2560));
    Outcome o = wait(copy(p));
    EXPECT_EQ(o.code, 0);
    ASSERT_FALSE(sim.sessions().empty());
    const recorder_sim::Session session = sim.sessions().back();
    EXPECT_EQ(sim.audioFramesReceived(), 4);  // the fixture gives up after 4 in a row
    EXPECT_EQ(session.controls, (std::vector<int>{0, 3}));
    EXPECT_TRUE(session.ended);
    EXPECT_EQ(stored(p.id).transferProgress, -1);
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));
}

// A project whose audio file was deleted still ends with code 0, but with state -1 and its port
// closed. A recorder reporting that it is recording ends the copy with 20000 and a toast.
TEST_F(CopyTest, UnreadableFileAndStatusFailures) {
    auto& sim = listedRecorder();
    app::ProjectInfo missing = project(pcm(100));
    QFile::remove(app::DatabaseUtil::findByProjectInfoId(missing.id).first().filePath);
    EXPECT_EQ(wait(copy(missing)).code, 0);
    EXPECT_EQ(stored(missing.id).transferProgress, -1);
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));

    sim.setFileStatus(recorder_sim::FileStatus::RecordingByItself);
    app::ProjectInfo busy = project(pcm(100));
    EXPECT_EQ(wait(copy(busy)).code, 20000);
    EXPECT_EQ(stored(busy.id).transferProgress, -1);
    EXPECT_EQ(presenter_.toasts.back(), "设备正在录音，无法传输");
}

// A latency of 20 ms keeps the 100-frame copy running long enough to abort midway. Selecting and
// opening a second recorder checks that the abort closes only the port of the copy being aborted.
TEST_F(CopyTest, AbortStopsTheCopyAndClosesItsOwnPort) {
    auto& sim = listedRecorder();
    auto& other = listedRecorder();
    sim.setAckLatency(20);
    app::ProjectInfo p = project(pcm(100 * 2560));
    auto handle = std::make_shared<UsbTransferFileAbortController>();
    QFuture<int> future = copy(p, handle);
    ASSERT_TRUE(waitUntil([&] { return sim.audioFramesReceived() >= 2; }, 10000));
    state().updateSelectedDevice(state().deviceList().last());  // another recorder selected: not this copy's port
    ASSERT_TRUE(host::exportedUsbFactory().open(other.path()));
    handle->abort();
    Outcome o = wait(future);
    EXPECT_EQ(o.error, QStringLiteral("projectId:%1 transfer aborted").arg(p.id));
    app::ProjectInfo after = stored(p.id);
    EXPECT_EQ(after.transferProgress, -1);
    EXPECT_EQ(after.transferPercent, 0);
    EXPECT_EQ(after.transferSpeedBps, 0);
    EXPECT_TRUE(waitUntil([&] { return !host::exportedUsbFactory().isOpen(sim.path()); }));
    EXPECT_TRUE(host::exportedUsbFactory().isOpen(other.path()));
    host::exportedUsbFactory().close(other.path());
    const int frames = sim.audioFramesReceived();
    settle();
    // One frame that was already on its way when the abort came may still arrive.
    EXPECT_LE(sim.audioFramesReceived(), frames + 1);

    // Aborting a copy that had finished keeps its state 2 and clears percent and speed.
    sim.setAckLatency(0);
    // An abort that comes after the copy has ended resets percent, yet leaves the stored state at
    // 2.
    app::ProjectInfo finished = project(pcm(2560));
    auto late = std::make_shared<UsbTransferFileAbortController>();
    EXPECT_EQ(wait(copy(finished, late)).code, 0);
    late->abort();
    EXPECT_EQ(stored(finished.id).transferProgress, 2);
    EXPECT_EQ(stored(finished.id).transferPercent, 0);
}

// Unplugging alone does not end this case. The removal report through _onDeviceChanged does, and
// it ends the copy with an exception (no code) even though the second recorder stays listed.
TEST_F(CopyTest, RemovingTheCopysRecorderAbortsItEvenWithAnotherOneLeft) {
    auto& sim = listedRecorder();
    listedRecorder();
    sim.setAckLatency(20);
    app::ProjectInfo p = project(pcm(100 * 2560));
    QFuture<int> future = copy(p);
    ASSERT_TRUE(waitUntil([&] { return sim.audioFramesReceived() >= 2; }, 10000));
    sim.unplug();
    app::UsbService::instance()._onDeviceChanged(qpath(sim), false);
    Outcome o = wait(future);
    EXPECT_FALSE(o.code);
    EXPECT_EQ(stored(p.id).transferProgress, -1);
    EXPECT_TRUE(waitUntil([&] { return !presenter_.toasts.empty(); }));
    EXPECT_EQ(presenter_.toasts.back(), "设备连接异常，文件传输中断。");
}

// Here the recorder disappears at the sixth frame and no removal report follows. The copy then
// ends normally with code 0 and records the failure only in its state.
TEST_F(CopyTest, AnUnpluggedRecorderEndsTheCopyAsFailedWithoutARemovalReport) {
    auto& sim = listedRecorder();
    sim.addFault({Fault::Target::NthFrame, 6, FaultKind::Unplug});
    app::ProjectInfo p = project(pcm(200 * 2560));
    Outcome o = wait(copy(p));
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(stored(p.id).transferProgress, -1);  // never 2: the chunks were lost
}

// The command count is taken before the refresh, so only commands sent after it began are checked.
// The copy must also still deliver every byte.
TEST_F(CopyTest, ABatteryRefreshDuringACopyLeavesItsPortAlone) {
    auto& sim = listedRecorder();
    sim.setAckLatency(5);
    QByteArray audio = pcm(60 * 2560);
    app::ProjectInfo p = project(audio);
    QFuture<int> future = copy(p);
    ASSERT_TRUE(waitUntil([&] { return sim.audioFramesReceived() >= 2; }, 10000));
    const size_t commands = sim.commands().size();
    auto refresh = app::UsbService::instance().updateDeviceBattery(state().deviceList().first());
    ASSERT_TRUE(waitUntil([&] { return refresh.isFinished(); }));
    EXPECT_EQ(wait(future).code, 0);
    EXPECT_EQ(stored(p.id).transferProgress, 2);
    EXPECT_EQ(received(sim.sessions().back()), audio);
    for (size_t i = commands; i < sim.commands().size(); ++i) EXPECT_NE(sim.commands()[i]["opt"], 62014);
}
