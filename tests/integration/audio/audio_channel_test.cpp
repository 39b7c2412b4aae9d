/*
 * Integration tests that drive the audio method channel from the library's side against a private
 * sound server, sending each method through `call` and checking the reply's kind, value, error
 * code and message. They cover argument checking before and after init, the UNAVAILABLE answer
 * once the window is destroyed, and the order of calls queued behind a start that runs off the
 * window's thread. They also cover init loading one loopback and restoring an output saved by a
 * killed run, recordings ended by a new start, init or quit, and the capture connection's life
 * across recordings and server restarts. A subclass whose server refuses module loading checks
 * that a failed loopback install is logged and that a start then changes neither the output nor
 * its volume.
 */
#include <QDir>
#include <QFile>
#include <algorithm>
#include <optional>

#include "audio_test_support.h"
#include "factory/audio_channel.h"
#include "logger/logger.h"
#include "platform/black_hole_util.h"
#include "recorder/former_output.h"
#include "temp_home.h"
#include "utils/wav_util.h"

using namespace audio_test;
using channel::MethodReply;
using channel::Value;

namespace {

// The reply stopRecorder gives when it has nothing to stop. Tests compare against it to tell a
// stop that found a recording from one that did not.
Value stopFailure() { return map({{"success", -1}, {"duration", 0}, {"size", 0}}); }

// The reply a call should give. The value is compared only for Success, and code and message only
// for Error, so a NotImplemented row checks the kind alone.
struct Expect {
    MethodReply::Kind kind;
    Value value;
    std::string code, message;
};
Expect ok(Value v) { return {MethodReply::Kind::Success, std::move(v), {}, {}}; }
Expect error(std::string code, std::string message) { return {MethodReply::Kind::Error, {}, code, message}; }

// `what` labels every failed expectation so a table row can be found in the output.
void check(const MethodReply& reply, const Expect& e, const std::string& what) {
    EXPECT_EQ(int(reply.kind), int(e.kind)) << what;
    if (e.kind == MethodReply::Kind::Success) EXPECT_EQ(reply.value, e.value) << what;
    if (e.kind == MethodReply::Kind::Error) {
        EXPECT_EQ(reply.errorCode, e.code) << what;
        EXPECT_EQ(reply.errorMessage, e.message) << what;
        EXPECT_TRUE(reply.value.isNull()) << what;  // no details
    }
}

// 16000 zero samples at 16000 Hz, mono, 16 bits make exactly one second, so getWavDuration must
// answer 1000.
void writeOneSecondWav(const QString& path) {
    host::WavUtil wav(path.toStdString(), 16000, 1, 16);
    wav.writeSamples(std::vector<int16_t>(16000, 0));
    wav.close();
}

}  // namespace

// Rows run in order against one window. Everything above the init row runs with no controller, and
// everything after it runs with the controller that row created, so moving rows changes what they
// test.
TEST_F(AudioServerTest, ArgumentsAreCheckedAndNeedNoControllerWhereNoneIsUsed) {
    writeOneSecondWav(dir.filePath("one.wav"));
    Value start = startArguments(false);
    // noOpus lacks opusFilePath and micAsNumber gives the microphone flag as an integer;
    // startRecorder refuses both, while switchMicRecorder answers false for an integer flag
    // instead of an error.
    Value noOpus = map({{"recorderMic", false}, {"recorderPath", "/tmp"}, {"wavFilePath", "/tmp/a.wav"}});
    Value micAsNumber = map(
        {{"recorderMic", 1}, {"recorderPath", "/tmp"}, {"wavFilePath", "/tmp/a.wav"}, {"opusFilePath", "/tmp/a.opus"}});
    // A map whose only key is an integer rather than a string, which init must treat like absent
    // paths.
    Value intKeys = Value(channel::ValueMap{{Value(1), Value("x")}});
    struct Row {
        const char* method;
        Value arguments;
        Expect expect;
    } rows[] = {
        // No controller yet.
        {"startRecorder", start, ok(false)},
        {"switchMicRecorder", map({{"recorderMic", true}}), ok(false)},
        {"pauseRecorder", {}, ok(false)},
        {"resumeRecorder", {}, ok(false)},
        {"stopRecorder", {}, ok(stopFailure())},
        {"checkMicActive", {}, ok(true)},
        {"getWavDuration", map({{"path", dir.filePath("one.wav").toStdString()}}), ok(Value(int64_t(1000)))},
        {"getWavDuration", map({{"path", dir.filePath("none.wav").toStdString()}}),
         error("INVALID_FILE", "Failed to get duration")},
        {"getWavDuration", {}, error("INVALID_ARGUMENTS", "Missing 'path'")},
        {"getWavDuration", map({{"path", 5}}), error("INVALID_ARGUMENTS", "Missing 'path'")},
        {"init", {}, error("INVALID_ARGS", "Missing paths")},
        {"init", map({{"blackHolePath", "x"}}), error("INVALID_ARGS", "Missing paths")},
        {"init", map({{"blackHolePath", "x"}, {"reserveStageAudio", "no"}}), error("INVALID_ARGS", "Missing paths")},
        {"init", intKeys, error("INVALID_ARGS", "Missing paths")},
        {"startRecorder", noOpus, error("INVALID_ARGUMENTS", "缺少参数")},
        {"startRecorder", micAsNumber, error("INVALID_ARGUMENTS", "缺少参数")},
        {"startRecorder", Value(channel::ValueList{start}), error("INVALID_ARGUMENTS", "缺少参数")},
        {"switchMicRecorder", map({{"recorderMic", 1}}), ok(false)},
        {"openTheDoor", {}, {MethodReply::Kind::NotImplemented, {}, {}, {}}},
        // With a controller and no recording.
        {"init", map({{"blackHolePath", "macos/Plugins/BlackHole.driver"}, {"reserveStageAudio", false}}), ok(true)},
        {"pauseRecorder", {}, ok(true)},
        {"resumeRecorder", {}, ok(true)},
        {"switchMicRecorder", map({{"recorderMic", 1}}), ok(false)},
        {"stopRecorder", {}, ok(stopFailure())},
        {"stopRecorder", {}, ok(stopFailure())},
    };
    // Each row's method name doubles as its failure label.
    for (const Row& row : rows) check(call(row.method, row.arguments), row.expect, row.method);
    EXPECT_FALSE(QFile::exists(wavPath()));  // the refused start made no file
}

// The handler is taken while the window lives and holds it through a QPointer, so after the window
// is destroyed every method, whatever its arguments, must answer UNAVAILABLE.
TEST_F(AudioServerTest, EveryMethodAnswersUnavailableOnceTheWindowIsGone) {
    auto handler = host::audioMethodCallHandler(QPointer<host::MainWindow>(window.get()));
    // The library's side goes first because it was made from the window's messenger; TearDown uses
    // the same order.
    app.reset();
    window.reset();
    for (const char* method : {"init", "startRecorder", "switchMicRecorder", "pauseRecorder", "resumeRecorder",
                               "stopRecorder", "getWavDuration", "checkMicActive"}) {
        MethodReply reply;
        // The handler is called directly, and the expectations just below read `reply` at once, so
        // they rely on the result being delivered during this call.
        handler(
            {method, map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})},
            channel::MethodResult([&](const channel::Bytes& b) { reply = channel::StandardCodec::decodeReply(b); }));
        EXPECT_EQ(reply.errorCode, "UNAVAILABLE") << method;
        EXPECT_EQ(reply.errorMessage, "Instance not available") << method;
    }
}

// A start runs off the window's thread: calls sent before its answer wait for it and are answered
// after it, in the order they were sent, and work on the recording it started.
TEST_F(AudioServerTest, CallsSentDuringAStartAreHandledAfterItInTheirOrder) {
    // A controller must exist before the queued calls, or the start would answer false.
    check(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), ok(true), "init");
    std::vector<std::string> answered;
    std::vector<QFuture<MethodReply>> replies;
    // All six calls are sent without waiting, so the five after the first are queued while the
    // first start is still running. The callback records the order in which answers arrive.
    for (const auto& [method, arguments] :
         std::vector<std::pair<std::string, Value>>{{"startRecorder", startArguments(false)},
                                                    {"pauseRecorder", {}},
                                                    {"resumeRecorder", {}},
                                                    {"stopRecorder", {}},
                                                    {"startRecorder", startArguments(false, "again")},
                                                    {"stopRecorder", {}}})
        replies.push_back(app->invoke(method, arguments).then([&answered, method](const MethodReply& r) {
            answered.push_back(method);
            return r;
        }));
    // Waits up to 30 s for every answer before comparing the order.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](auto& f) { return f.isFinished(); }); }, 30000));
    EXPECT_EQ(answered, (std::vector<std::string>{"startRecorder", "pauseRecorder", "resumeRecorder", "stopRecorder",
                                                  "startRecorder", "stopRecorder"}));
    // Indices 0, 1, 2 and 4 are the two starts, the pause and the resume. The stops at 3 and 5
    // must each have found a recording, so neither may equal the failure reply.
    for (size_t i : {0, 1, 2, 4}) check(replies[i].result(), ok(true), answered[i]);
    for (size_t i : {3, 5}) EXPECT_NE(replies[i].result().value, stopFailure()) << "stop " << i;
    // After the last stop the default output must be back on the speakers.
    EXPECT_EQ(server.defaultSink(), "speakers");
    // Both recordings were stopped, so a third stop finds nothing.
    check(call("stopRecorder"), ok(stopFailure()), "nothing left to stop");
}

TEST_F(AudioServerTest, InitLoadsTheLoopbackOnceAndGivesBackAnOutputLeftByAKilledRun) {
    // Text from the channel never reaches the sound server.
    Value init = map({{"blackHolePath", "x sink_name=Intruder"}, {"reserveStageAudio", false}});
    // Two inits with the same arguments must not load a second loopback.
    check(call("init", init), ok(true), "first init");
    check(call("init", init), ok(true), "second init");
    QStringList sinks = server.sinkNames();
    // Exactly one loopback and two sinks in all, so neither the repeated init nor the extra text
    // in the path added a sink.
    EXPECT_EQ(sinks.count("VelmoraRecorder"), 1) << sinks.join(",").toStdString();
    EXPECT_EQ(sinks.size(), 2) << sinks.join(",").toStdString();

    // A run killed during a recording left the loopback as the output, the speakers turned down.
    ASSERT_TRUE(server.pactl({"set-default-sink", "VelmoraRecorder"}));
    ASSERT_TRUE(server.setSinkVolume("speakers", 0.3));
    host::FormerOutput::save({"speakers", 0.7f});
    // Init must restore the saved output and volume, then delete the saved file so it is not
    // applied again.
    check(call("init", init), ok(true), "init after a killed run");
    EXPECT_EQ(server.defaultSink(), "speakers");
    EXPECT_NEAR(server.sinkVolume("speakers").value_or(-1), 0.7, 1e-3);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(host::FormerOutput::filePath())));
}

TEST_F(AudioServerTest, ANewStartInitOrQuitEndsTheRunningRecordingProperly) {
    check(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), ok(true), "init");
    // The canonical header is 44 bytes, with the data chunk's size at bytes 40 to 43. The file
    // counts as complete when that size is nonzero and equals the bytes after the header, e.g. one
    // second of 16 kHz 16-bit mono gives 32000 data bytes in a 32044-byte file.
    auto completeWav = [](const QString& path) {
        std::vector<uint8_t> file = readFile(path);
        if (file.size() < 44) return false;
        uint32_t data;
        std::memcpy(&data, &file[40], 4);
        return data == file.size() - 44 && data > 0;
    };
    check(call("startRecorder", startArguments(false, "first")), ok(true), "first start");
    // Waits for 8000 bytes, a quarter second of 16-bit 16 kHz mono, so the first file has data
    // before it is ended.
    ASSERT_TRUE(waitForPcm(8000));
    // A start while a recording runs must finish the earlier file before beginning the new one.
    check(call("startRecorder", startArguments(false, "second")), ok(true), "second start");
    EXPECT_TRUE(completeWav(wavPath("first")));
    size_t before = pcm.size();
    ASSERT_TRUE(waitForPcm(before + 8000));
    // An init during a recording also ends it properly and gives the output back.
    check(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), ok(true), "init again");
    EXPECT_TRUE(completeWav(wavPath("second")));
    EXPECT_EQ(server.defaultSink(), "speakers");
    check(call("stopRecorder"), ok(stopFailure()), "nothing left to stop");

    // Quitting takes the window down with a recording running.
    check(call("startRecorder", startArguments(false, "third")), ok(true), "third start");
    before = pcm.size();
    ASSERT_TRUE(waitForPcm(before + 8000));
    // While recording, the loopback is the default output.
    EXPECT_EQ(server.defaultSink(), "VelmoraRecorder");
    // Destroying the library side and the window with a recording running must still close the
    // file and restore the speakers.
    app.reset();
    window.reset();
    EXPECT_TRUE(completeWav(wavPath("third")));
    EXPECT_EQ(server.defaultSink(), "speakers");
}

TEST_F(AudioServerTest, TheLoopbackLeavesTheSoundSessionWithTheProgramWhenItIsOurs) {
    // A loopback counts as this program's only when its module arguments equal these. One left by
    // a crashed run with them is removed at exit, while one loaded with other arguments stays.
    const QString ours = host::BlackHoleUtil::kModuleArguments;
    struct Case {
        const char* name;
        QString loadedBefore;  // module arguments of a loopback present before the start, if any
        bool staysAfterExit;
    } cases[] = {
        {"loaded by this run", {}, false},
        {"left by a run that crashed", ours, false},
        {"loaded by someone else", "sink_name=VelmoraRecorder", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the crash and someone-else cases preload a loopback before init.
        if (!c.loadedBefore.isEmpty()) ASSERT_TRUE(server.pactl({"load-module", "module-null-sink", c.loadedBefore}));
        check(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), ok(true), "init");
        check(call("startRecorder", startArguments(false, c.name)), ok(true), "start");
        // 3200 more bytes is a tenth of a second of recording.
        ASSERT_TRUE(waitForPcm(pcm.size() + 3200));
        EXPECT_EQ(server.defaultSink(), "VelmoraRecorder");
        // The program ends with the recording running.
        app.reset();
        window.reset();
        EXPECT_EQ(server.defaultSink(), "speakers");
        QStringList sinks = server.sinkNames();
        EXPECT_EQ(sinks.contains("VelmoraRecorder"), c.staysAfterExit) << sinks.join(",").toStdString();
        // A new window for the next case and for TearDown. The earlier cases removed their
        // loopback at exit, so each starts with only the preload it asks for.
        openWindow();
    }
}

// The captures' connection opens with init, ahead of any tap on Start, and records nothing until
// a start: no stream exists before, and a microphone left off stays corked, also past a pause. Microphone and system
// audio share it; it is kept between recordings and opened again once the server went away, and
// a start without a server still answers false.
TEST_F(AudioServerTest, TheCaptureConnectionWaitsAheadRecordsOnlyOnAStartAndSurvivesTheServer) {
    // Counts the sound server's clients carrying the capture connection's application name.
    auto captureClients = [&] {
        return server.pactl({"list", "clients"}).value_or("").count("application.name = \"Tallivox capture\"");
    };
    // A failed listing gives "?", so it can never pass for the empty listing the checks expect.
    auto streams = [&](const char* kind) { return server.pactl({"list", "short", kind}).value_or("?").trimmed(); };
    // Whether the microphone's stream is corked, or nothing when there is none.
    auto micCorked = [&]() -> std::optional<bool> {
        // Each "Source Output #" block describes one capture stream; the microphone's block tells
        // whether it is corked.
        for (const QString& block : server.pactl({"list", "source-outputs"}).value_or("").split("Source Output #"))
            if (block.contains("media.name = \"Tallivox microphone\"")) return block.contains("Corked: yes");
        return std::nullopt;
    };
    const Value init = map({{"blackHolePath", "x"}, {"reserveStageAudio", false}});
    // One recording through start, pause, resume and stop. It checks that microphone and system
    // audio share a single client, that the microphone is corked exactly when it is off (also
    // after the pause), and that the stop leaves no capture stream and the speakers as output.
    auto recordOnce = [&](bool mic, const QString& name) {
        SCOPED_TRACE(name.toStdString());
        check(call("startRecorder", startArguments(mic, name)), ok(true), "start");
        ASSERT_TRUE(waitForPcm(pcm.size() + 3200));
        EXPECT_EQ(captureClients(), 1);
        EXPECT_EQ(micCorked(), std::optional<bool>(!mic));
        check(call("pauseRecorder"), ok(true), "pause");
        check(call("resumeRecorder"), ok(true), "resume");
        EXPECT_EQ(micCorked(), std::optional<bool>(!mic)) << "after a pause";
        EXPECT_NE(call("stopRecorder").value, stopFailure());
        EXPECT_EQ(streams("source-outputs"), "");
        EXPECT_EQ(server.defaultSink(), "speakers");
    };

    check(call("init", init), ok(true), "init");
    // The connection opens after init answers, so the test waits up to 10 s for it to appear.
    ASSERT_TRUE(testing_support::waitUntil([&] { return captureClients() == 1; }, 10000));
    // Neither a capture stream nor a playback stream exists before any start.
    EXPECT_EQ(streams("source-outputs"), "");
    EXPECT_EQ(streams("sink-inputs"), "");
    recordOnce(false, "mic off");
    recordOnce(true, "mic on");

    server.stop();
    // With the server gone, a start answers false instead of an error.
    check(call("startRecorder", startArguments(true, "no server")), ok(false), "start without a server");
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    // Init on the restarted server must open the connection again; recordOnce then checks that
    // there is exactly one client.
    check(call("init", init), ok(true), "init on the new server");
    recordOnce(true, "after the server came back");
}

class NoLoopbackTest : public AudioServerTest {
protected:
    // The server started in SetUp then refuses to load modules, so init cannot install the
    // loopback.
    bool allowModuleLoading() const override { return false; }
};

TEST_F(NoLoopbackTest, AFailedInstallIsLoggedAndAStartChangesNothing) {
    QString logs = dir.filePath("logs");
    // Logs go to files in the test's folder so their text can be searched below.
    host::Logger::shared().configure(logs.toStdString(), true);
    // A distinct volume set beforehand shows whether the refused start touched the speakers.
    ASSERT_TRUE(server.setSinkVolume("speakers", 0.4));
    // Init still answers true although the loopback could not be installed.
    check(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), ok(true), "init");
    EXPECT_FALSE(server.sinkNames().contains("VelmoraRecorder"));
    // Without a loopback the start answers false and leaves the output and its volume as they
    // were.
    check(call("startRecorder", startArguments(false)), ok(false), "start");
    EXPECT_EQ(server.defaultSink(), "speakers");
    EXPECT_NEAR(server.sinkVolume("speakers").value_or(-1), 0.4, 1e-3);

    // Drained first so that buffered lines are in the files before they are read.
    host::Logger::shared().drain();
    QString text;
    for (const QFileInfo& file : QDir(logs).entryInfoList(QDir::Files)) {
        QFile f(file.filePath());
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    // Logging is switched off again so later tests do not write into this test's folder.
    host::Logger::shared().configure({}, false);
    // Both the recorder's fixed line prefix for the install failure and the cause's own text must
    // appear.
    EXPECT_TRUE(text.contains("[recorder] [INFO] BlackHole安装失败: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("BlackHole device not found")) << text.toStdString();
}
