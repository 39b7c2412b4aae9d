// The audio service against a stand-in host: stop answers, the per-recording streams and the
// host's calls.
#include <gtest/gtest.h>

#include "../app_core/fake_host.h"
#include "services/audio/audio_service.h"

using namespace app;
using channel::MethodReply;
using channel::Value;
using testing_support::waitUntil;

namespace {

// called shows the callback ran. The -1 starting values show that duration and size were really
// written.
struct Result {
    bool called = false, success = false;
    int64_t duration = -1, size = -1;
};

// Sets the host's answer to stopRecorder, then stops and waits for the returned future. r is
// captured by reference and stays valid because the wait finishes first.
Result stopWith(FakeHost& host, const MethodReply& answer) {
    host.answers["stopRecorder"] = answer;
    Result r;
    auto done = AudioService::instance().stopRecording([&r](bool s, int64_t d, int64_t z) {
        r = {true, s, d, z};
        return QtFuture::makeReadyFuture();
    });
    EXPECT_TRUE(waitUntil([&] { return done.isFinished(); }));
    return r;
}

ProjectInfo project(const QString& folder) {
    ProjectInfo p;
    p.path = folder;
    p.fileName = "2026 meeting";
    return p;
}

void sendBlock(FakeHost& host, const char* method, std::initializer_list<uint8_t> bytes) {
    // Sends a block of bytes to the service as a host call on the audio channel.
    host.audio.invokeMethod(method, Value(channel::Bytes(bytes)));
}

}  // namespace

TEST(AudioService, StopAnswersBecomeOneResult) {
    FakeHost host;
    struct Row {
        MethodReply answer;
        bool success;
        int64_t duration, size;
    } rows[] = {
        {MethodReply::success(Value()), true, 0, 0},  // null counts as success with nothing
        {MethodReply::success(Value(channel::makeMap({{"success", -1}, {"duration", 0}, {"size", 0}}))), false, 0, 0},
        {MethodReply::success(Value(channel::makeMap({{"success", 0}, {"duration", 3000}, {"size", 96044}}))), true,
         3000, 96044},
        {MethodReply::success(Value(channel::makeMap({{"duration", 2000}}))), true, 2000, 0},
        {MethodReply::error("UNAVAILABLE", "Instance not available"), false, 0, 0},
    };
    for (const Row& row : rows) {
        Result r = stopWith(host, row.answer);
        EXPECT_TRUE(r.called);
        EXPECT_EQ(r.success, row.success) << row.answer.describe();
        EXPECT_EQ(r.duration, row.duration);
        EXPECT_EQ(r.size, row.size);
    }
}

TEST(AudioService, StartSendsTheProjectFilesAndAHostErrorIsAValue) {
    FakeHost host;
    AudioService::instance().startRecording(project("/data/p"), true);
    // startRecording is asynchronous, so the test waits for the host to record the call.
    ASSERT_TRUE(waitUntil([&] { return host.count("startRecorder") == 1; }));
    Value expected(channel::makeMap({{"recorderMic", true},
                                     {"recorderPath", "/data/p"},
                                     {"wavFilePath", "/data/p/2026_meeting.wav"},
                                     {"opusFilePath", "/data/p/2026_meeting.opus"}}));
    EXPECT_EQ(host.calls.back().arguments, expected);  // keys in this order

    // A host error becomes a false value with the text "code: message" instead of an exception.
    host.answers["startRecorder"] = MethodReply::error("INVALID_ARGUMENTS", "缺少参数");
    auto failed = AudioService::instance().startRecording(project("/data/p"), false);
    ASSERT_TRUE(waitUntil([&] { return failed.isFinished(); }));
    EXPECT_FALSE(failed.result().value);
    EXPECT_EQ(failed.result().error.value_or(""), "INVALID_ARGUMENTS: 缺少参数");
    AudioService::instance().close();
}

TEST(AudioService, EachRecordingHasItsOwnStreams) {
    FakeHost host;
    AudioService& audio = AudioService::instance();
    QByteArray before, pcm, opus;
    QObject receiver;
    QPointer<BlockStream> old = audio.pcmStream();
    QObject::connect(old, &BlockStream::data, &receiver, [&](const QByteArray& b) { before += b; });

    audio.startRecording(project("/data/p"), false);
    // A stream taken before the start has ended by then and gets none of the new blocks.
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isClosed());
    EXPECT_NE(audio.pcmStream(), old.data());
    QObject::connect(audio.pcmStream(), &BlockStream::data, &receiver, [&](const QByteArray& b) { pcm += b; });
    QObject::connect(audio.opusStream(), &BlockStream::data, &receiver, [&](const QByteArray& b) { opus += b; });

    sendBlock(host, "onPcmData", {1, 2});
    sendBlock(host, "onOpusData", {0, 1, 9});
    sendBlock(host, "onPcmData", {3});
    int replies = 0;
    // A method the service does not know is still answered, with success and a null value.
    host.audio.invokeMethod("onSomethingElse", Value(1), [&](const MethodReply& r) {
        EXPECT_TRUE(r.ok());
        EXPECT_TRUE(r.value.isNull());
        ++replies;
    });
    // Waiting for both the reply and all three PCM bytes lets the earlier blocks arrive before
    // they are checked.
    ASSERT_TRUE(waitUntil([&] { return replies == 1 && pcm.size() == 3; }));
    // Each stream joins its own blocks in arrival order, so the PCM and Opus blocks stay apart.
    EXPECT_EQ(pcm, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(opus, QByteArray("\x00\x01\x09", 3));
    EXPECT_TRUE(before.isEmpty());

    // Stopping closes the current PCM stream.
    stopWith(host, MethodReply::success(Value()));
    EXPECT_TRUE(audio.pcmStream()->isClosed());
    sendBlock(host, "onPcmData", {4});  // after the stop: not delivered
    // The ping round trip gives the block sent after the stop time to be handled before the size
    // is checked.
    host.send("ping");
    ASSERT_TRUE(waitUntil([&] { return host.count("ping-replied") == 1; }));
    EXPECT_EQ(pcm.size(), 3);
}

TEST(AudioService, HostWriteErrorsAreToldOncePerRecordingAndReadAtTheStop) {
    FakeHost host;
    AudioService& audio = AudioService::instance();
    audio.startRecording(project("/data/p"), false);
    QList<HostRecordError> told;
    QObject receiver;
    QObject::connect(audio.errors(), &RecordErrorNotifier::writeFailed, &receiver,
                     [&](const HostRecordError& e) { told << e; });
    auto error = [](const char* code) {
        return Value(channel::makeMap({{"code", code}, {"message", "No space left on device"}}));
    };
    // A non-map error and a second error in the same recording both go untold, so only DISK_FULL
    // reaches the receiver.
    host.audio.invokeMethod("onRecordError", Value(1));  // not a map: ignored
    host.audio.invokeMethod("onRecordError", error("DISK_FULL"));
    host.audio.invokeMethod("onRecordError", error("WRITE_FAILED"));
    host.send("ping");
    ASSERT_TRUE(waitUntil([&] { return host.count("ping-replied") == 1; }));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].diskFull());
    EXPECT_EQ(told[0].message, "No space left on device");

    // The stop's result action knows the recording lost samples.
    bool failedAtStop = false;
    host.answers["stopRecorder"] = MethodReply::success(Value());
    auto done = audio.stopRecording([&](bool, int64_t, int64_t) {
        // The write failure can still be read inside the stop's result callback.
        failedAtStop = audio.writeFailure().has_value() && audio.writeFailure()->diskFull();
        return QtFuture::makeReadyFuture();
    });
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    EXPECT_TRUE(failedAtStop);
    // The next recording starts clean.
    audio.startRecording(project("/data/p"), false);
    // Starting a new recording clears the previous recording's write failure.
    EXPECT_FALSE(audio.writeFailure().has_value());
    audio.close();
}

// The host sends the last blocks of the recording's file before it answers the stop: they reach
// the PCM stream, which then closes; Opus records are no longer wanted once the stop is asked.
TEST(AudioService, TheBlocksBeforeTheStopsAnswerReachThePcmStream) {
    FakeHost host;
    AudioService& audio = AudioService::instance();
    audio.startRecording(project("/data/p"), false);
    QByteArray pcm, opus;
    QObject receiver;
    QPointer<BlockStream> stream = audio.pcmStream();
    QObject::connect(stream, &BlockStream::data, &receiver, [&](const QByteArray& b) { pcm += b; });
    QObject::connect(audio.opusStream(), &BlockStream::data, &receiver, [&](const QByteArray& b) { opus += b; });
    // Other calls are answered with true. For the stop, the host sends PCM, Opus, then a last PCM
    // block, and answers the stop only once that block's reply comes back.
    host.audio.setMethodCallHandler([&](const channel::MethodCall& call, const channel::MethodResult& result) {
        if (call.method != "stopRecorder") return result.success(true);
        sendBlock(host, "onPcmData", {5, 6});
        sendBlock(host, "onOpusData", {0, 1, 9});
        host.audio.invokeMethod("onPcmData", Value(channel::Bytes{7}),
                                [result](const MethodReply&) { result.success(Value()); });
    });
    bool closedAtResult = false;
    auto done = audio.stopRecording([&](bool, int64_t, int64_t) {
        closedAtResult = stream && stream->isClosed();
        return QtFuture::makeReadyFuture();
    });
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    // All three PCM bytes arrive, while the Opus block sent after the stop request is dropped.
    EXPECT_EQ(pcm, QByteArray("\x05\x06\x07", 3));
    EXPECT_TRUE(opus.isEmpty());
    // The stream is already closed by the time the result callback runs.
    EXPECT_TRUE(closedAtResult);
}
