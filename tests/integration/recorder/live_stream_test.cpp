// The live PCM stream to the simulated recorder: order, pause and resume, the recorder
// recording by itself, abandon, unplug and the shutdown deadline.
#include <QFuture>

#include "recorder_fixture.h"
#include "services/usb/pcm_send_worker.h"
#include "services/usb/usb_transfer_pcm_service.h"

using app::UsbTransferPcmService;
using recorder_sim::Fault;
using recorder_sim::FaultKind;
using recorder_test::RecorderTest;
using recorder_test::waitUntil;

namespace {

class LiveStreamTest : public RecorderTest {
protected:
    serial_test::Simulator& listedRecorder() {
        auto& sim = recorder();
        EXPECT_TRUE(attach(qpath(sim)));
        return sim;
    }
    template <typename T> static std::optional<T> wait(QFuture<T> future, int timeoutMs = 20000) {
        if (!waitUntil([&] { return future.isFinished(); }, timeoutMs)) return std::nullopt;
        return future.result();
    }
    // Captured buffers of 1,280 bytes, as the host delivers them.
    static void feed(UsbTransferPcmService& stream, const QByteArray& pcm) {
        for (qsizetype offset = 0; offset < pcm.size(); offset += 1280) stream.send(pcm.mid(offset, 1280));
    }
    static std::vector<int> controls(const serial_test::Simulator& sim) {
        return sim.sessions().empty() ? std::vector<int>{} : sim.sessions().back().controls;
    }
};

}  // namespace

TEST_F(LiveStreamTest, ThirtySecondsArriveInOrderAcrossPauseAndResume) {
    auto& sim = listedRecorder();
    app::ProjectInfo p = project({});
    UsbTransferPcmService stream;
    ASSERT_EQ(wait(stream.init(p)), true);
    EXPECT_EQ(stored(p.id).transferProgress, 1);

    stream.send(QByteArray(1280, 'a'));
    EXPECT_EQ(stream.counters().totalChunks, 0);  // only cached
    stream.send(QByteArray(1280, 'a'));
    EXPECT_EQ(stream.counters().totalChunks, 1);
    stream.send(QByteArray(3000, 'b'));
    EXPECT_EQ(stream.counters().totalChunks, 3);  // 2,560 and 440

    // Half a buffer stays cached at the pause; the queue is still full of the first part.
    const QByteArray first = pcm(15 * 32000 + 640, 7), second = pcm(15 * 32000, 8);
    const QByteArray whilePaused = pcm(32000, 9), tail = pcm(700, 10);
    feed(stream, first);
    stream.pause();
    // What the host hands over while paused (its last blocks) is in its recording: kept, and sent
    // behind the resume.
    feed(stream, whilePaused);
    ASSERT_TRUE(waitUntil([&] { return controls(sim).size() >= 2; }, 20000));
    stream.resume();
    feed(stream, second);
    stream.pause();
    feed(stream, tail);  // a stop while paused: sent before the end command
    ASSERT_EQ(wait(stream.end()), true);

    ASSERT_FALSE(sim.sessions().empty());
    const recorder_sim::Session session = sim.sessions().back();
    EXPECT_EQ(session.realtime, 1);
    EXPECT_EQ(session.controls, (std::vector<int>{0, 1, 2, 1, 3}));
    const QByteArray before = QByteArray(2560, 'a') + QByteArray(3000, 'b') + first;
    EXPECT_EQ(received(session), before + whilePaused + second + tail);
    // Everything taken before a pause reaches the recorder before the pause command.
    const size_t atFirstPause = size_t(before.size()),
                 atSecondPause = atFirstPause + whilePaused.size() + second.size();
    EXPECT_EQ(session.audioAtControl,
              (std::vector<size_t>{0, atFirstPause, atFirstPause, atSecondPause, atSecondPause + tail.size()}));
    EXPECT_EQ(stream.counters().packets, stream.counters().totalChunks);
    EXPECT_EQ(stream.counters().lostPackets, 0);
    EXPECT_EQ(stored(p.id).transferProgress, 2);
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));
}

TEST_F(LiveStreamTest, ARecorderRecordingByItselfRunsTheCallbackAndStaysClosed) {
    auto& sim = listedRecorder();
    sim.setFileStatus(recorder_sim::FileStatus::RecordingByItself);
    app::ProjectInfo p = project({});
    UsbTransferPcmService stream;
    bool called = false;
    ASSERT_EQ(wait(stream.init(p, [&] { called = true; })), false);
    EXPECT_TRUE(waitUntil([&] { return called; }));
    EXPECT_EQ(presenter_.toasts.back(), "结束设备端录制后，开启本次录音");
    EXPECT_EQ(stored(p.id).transferProgress, -1);
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));  // a failed start closes the port
    ASSERT_EQ(wait(stream.exit()), false);
    EXPECT_TRUE(sim.sessions().empty());  // no start, no exit command
    stream.pause();
    stream.send(QByteArray(5000, 'x'));
    EXPECT_EQ(wait(stream.end()), false);
    EXPECT_EQ(stored(p.id).transferProgress, -1);
}

TEST_F(LiveStreamTest, NameClashQuestionDecidesTheStart) {
    auto& sim = listedRecorder();
    sim.setFileStatus(recorder_sim::FileStatus::NameExists);
    app::ProjectInfo cancelled = project({});
    presenter_.choices = {app::DialogAnswer::Cancel};
    UsbTransferPcmService refused;
    EXPECT_EQ(wait(refused.init(cancelled)), false);
    EXPECT_EQ(stored(cancelled.id).transferProgress, -1);
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));

    app::ProjectInfo replaced = project({});
    presenter_.choices = {app::DialogAnswer::Replace};
    UsbTransferPcmService started;
    EXPECT_EQ(wait(started.init(replaced)), true);
    EXPECT_EQ(wait(started.exit()), true);
}

// The name-clash question can outlive its stream's recording (it ended while the question was
// open, and may have destroyed the stream): the answer then stores the refusal for the right
// project and the start ends as refused, whatever was answered; nothing goes to the recorder.
TEST_F(LiveStreamTest, AnAnswerAfterTheRecordingEndedRefusesTheStart) {
    auto& sim = listedRecorder();
    sim.setFileStatus(recorder_sim::FileStatus::NameExists);
    struct Case {
        const char* name;
        app::DialogAnswer answer;
        bool destroyed;  // else abandoned
        int stateAfter;
    } cases[] = {
        {"cancel, stream destroyed", app::DialogAnswer::Cancel, true, -1},
        {"replace, stream destroyed", app::DialogAnswer::Replace, true, 1},
        {"replace, stream abandoned", app::DialogAnswer::Replace, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::ProjectInfo p = project({});
        auto stream = std::make_unique<UsbTransferPcmService>();
        presenter_.pending = nullptr;
        QFuture<bool> started = stream->init(p);
        ASSERT_TRUE(waitUntil([&] { return bool(presenter_.pending); }));
        if (c.destroyed)
            stream.reset();
        else
            stream->abandon();
        presenter_.pending(c.answer);
        ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
        ASSERT_FALSE(started.isCanceled());
        EXPECT_FALSE(started.result());
        EXPECT_EQ(stored(p.id).transferProgress, c.stateAfter);
        if (!c.destroyed) EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));
        host::exportedUsbFactory().close(sim.path());
    }
    EXPECT_TRUE(sim.sessions().empty());
}

// Abandoning (the recorder went away or is no longer the selected one) sends nothing at all.
TEST_F(LiveStreamTest, AbandonSendsNothingAndMarksTheStreamFailed) {
    auto& sim = listedRecorder();
    app::ProjectInfo p = project({});
    UsbTransferPcmService stream;
    ASSERT_EQ(wait(stream.init(p)), true);
    feed(stream, pcm(10 * 2560));
    auto abandoned = stream.abandon();
    ASSERT_TRUE(waitUntil([&] { return abandoned.isFinished(); }, 20000));
    EXPECT_EQ(controls(sim), std::vector<int>{0});
    EXPECT_EQ(stored(p.id).transferProgress, -1);
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));
    EXPECT_EQ(wait(stream.end()), false);  // used once
    EXPECT_EQ(controls(sim), std::vector<int>{0});
}

TEST_F(LiveStreamTest, AbandonSendsTheExitAndWritesNoState) {
    auto& sim = listedRecorder();
    app::ProjectInfo p = project({});
    UsbTransferPcmService stream;
    ASSERT_EQ(wait(stream.init(p)), true);
    feed(stream, pcm(10 * 2560));
    ASSERT_EQ(wait(stream.exit()), true);
    ASSERT_FALSE(sim.sessions().empty());
    EXPECT_TRUE(sim.sessions().back().exited);
    EXPECT_EQ(received(sim.sessions().back()), pcm(10 * 2560));  // the rest was handed over first
    EXPECT_EQ(stored(p.id).transferProgress, 1);
    EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));
}

TEST_F(LiveStreamTest, UnplugMidStreamEndsAsFailed) {
    auto& sim = listedRecorder();
    app::ProjectInfo p = project({});
    UsbTransferPcmService stream;
    ASSERT_EQ(wait(stream.init(p)), true);
    sim.addFault({Fault::Target::NthFrame, 5, FaultKind::Unplug});
    feed(stream, pcm(20 * 2560));
    auto ended = wait(stream.end());
    ASSERT_TRUE(ended);
    EXPECT_FALSE(*ended);
    EXPECT_GT(stream.counters().lostPackets, 0);
    EXPECT_EQ(stored(p.id).transferProgress, -1);
}

TEST_F(LiveStreamTest, TheShutdownHasADeadline) {
    auto& sim = listedRecorder();
    app::ProjectInfo p = project({});
    UsbTransferPcmService stream;
    stream.setTiming({.chunkTimeoutMs = 100, .shutdownDeadlineMs = 300});
    ASSERT_EQ(wait(stream.init(p)), true);
    sim.setAckLatency(150);
    feed(stream, pcm(20 * 2560));
    auto start = std::chrono::steady_clock::now();
    auto ended = wait(stream.end());
    ASSERT_TRUE(ended);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(stored(p.id).transferProgress, -1);  // audio was left behind
    sim.setAckLatency(0);
}

TEST_F(LiveStreamTest, AHostResultWordForAChunkIsAnExceptionNotAnInvalidAnswer) {
    // A port the host has not opened answers "REAL_PORT_NOT_OPEN", no hex text.
    auto& sim = recorder();
    app::PcmSendWorker worker(100);
    QVariantMap reply;
    QObject::connect(&worker, &app::PcmSendWorker::message, [&](const QVariantMap& m) {
        if (m.value("kind") == "result") reply = m;
    });
    worker.handle(app::PcmSendWorker::sendTask(qpath(sim), QByteArray(1280, '\x01')));
    ASSERT_FALSE(reply.isEmpty());
    EXPECT_FALSE(reply.value("ok").toBool());
    const QString text = reply.value("text").toString();
    EXPECT_TRUE(text.startsWith("exception: ")) << text.toStdString();
    EXPECT_EQ(sim.framesReceived(), 0);
}
