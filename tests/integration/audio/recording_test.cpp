#include <QThread>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "audio_test_support.h"
#include "loaded_machine.h"
#include "pulse_streams.h"
#include "temp_home.h"
#include "timed_signals.h"
#include "tone_analysis.h"

using namespace audio_test;
using channel::Value;
using testing_support::toneAmplitude;
using testing_support::waitUntil;

namespace {

constexpr size_t kBytesPerSecond = 32000;

int64_t intAt(const Value& map, const char* key) { return map.intAt(key).value_or(-99); }

// The level of the test's own tone as recorded. That player may drop out for a moment on a
// loaded machine, which can only lower the level, never raise it.
void expectToneLevel(double actual, double expected, double above) {
    EXPECT_GE(actual, 0.6 * expected);
    EXPECT_LE(actual, expected + above);
}

// The tone's level in the half second of [from, to) where it is strongest: on a loaded machine
// the test's player may start late or pause, which says nothing about the recording.
double strongestLevel(const std::vector<float>& samples, double frequency, double from, double to) {
    double best = 0;
    for (double start = from; start + 0.5 <= to + 1e-9; start += 0.125)
        best = std::max(best, toneAmplitude(slice(samples, start, start + 0.5), frequency, 16000));
    return best;
}

// Where a steady 1 kHz tone at 16 kHz strays from its own shape. Through the chain of resamplers
// the tone repeats exactly every 10 ms (160 samples); each half second's shape is, per place in the
// period, the median of its 50 periods. A sample strays when it is off that shape by more than
// `toleranceLsb` 16-bit steps. A half second with many strays is one where the test's player ran
// dry (a stretch of silence): it is left out, and counted.
struct Strays {
    size_t samples = 0;        // in the half seconds checked
    size_t checked = 0;        // half seconds checked
    size_t playerDropped = 0;  // half seconds left out
    double worst = 0;          // in 16-bit steps, in the half seconds checked
};

Strays straysFromTheToneShape(const std::vector<float>& samples, double toleranceLsb) {
    constexpr size_t kPeriod = 160, kWindow = 8000, kManyStrays = 40;
    Strays strays;
    for (size_t from = 0; from + kWindow <= samples.size(); from += kWindow) {
        std::array<float, kPeriod> shape{};
        for (size_t p = 0; p < kPeriod; ++p) {
            std::vector<float> values;
            for (size_t i = from + p; i < from + kWindow; i += kPeriod) values.push_back(samples[i]);
            std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
            shape[p] = values[values.size() / 2];
        }
        size_t off = 0;
        double worst = 0;
        for (size_t i = from; i < from + kWindow; ++i) {
            const double lsb = std::abs(double(samples[i]) - double(shape[(i - from) % kPeriod])) * 32768.0;
            off += lsb > toleranceLsb ? 1 : 0;
            worst = std::max(worst, lsb);
        }
        if (off > kManyStrays) {
            ++strays.playerDropped;
            continue;
        }
        ++strays.checked;
        strays.samples += off;
        strays.worst = std::max(strays.worst, worst);
    }
    return strays;
}

// Counts the half seconds of the recording received so far that carry a tone: the test's player
// may start seconds late on a busy machine, so a test waits until the recording holds enough of it.
class ToneInTheRecording {
public:
    ToneInTheRecording(const std::vector<uint8_t>& pcm, double frequency) : pcm_(pcm), frequency_(frequency) {}
    int halfSeconds() {
        constexpr size_t kHalfSecondBytes = kBytesPerSecond / 2;
        while ((checked_ + 1) * kHalfSecondBytes <= pcm_.size()) {
            std::vector<int16_t> window(kHalfSecondBytes / 2);
            std::memcpy(window.data(), pcm_.data() + checked_ * kHalfSecondBytes, kHalfSecondBytes);
            if (toneAmplitude(testing_support::int16ToFloat(window), frequency_, 16000) > 0.25) ++withTone_;
            ++checked_;
        }
        return withTone_;
    }

private:
    const std::vector<uint8_t>& pcm_;
    double frequency_;
    size_t checked_ = 0;
    int withTone_ = 0;
};

void expectOk(const channel::MethodReply& reply, const Value& value, const char* what) {
    ASSERT_TRUE(reply.ok()) << what << ": " << reply.describe();
    EXPECT_EQ(reply.value, value) << what;
}

}  // namespace

TEST_F(AudioServerTest, SystemAudioIsRecordedReplayedAndTheOutputComesBack) {
    ASSERT_TRUE(server.setSinkVolume("speakers", 0.8));
    expectOk(call("init", map({{"blackHolePath", "macos/Plugins/BlackHole.driver"}, {"reserveStageAudio", false}})),
             true, "init");
    ASSERT_TRUE(server.sinkNames().contains("VelmoraRecorder"));

    expectOk(call("startRecorder", startArguments(false)), true, "startRecorder");
    EXPECT_EQ(server.defaultSink(), "VelmoraRecorder");
    EXPECT_LE(server.sinkVolume("speakers").value_or(9), 0.8 + 1e-3);  // never louder

    std::string error;
    testing_support::SourceRecorder replay("speakers.monitor");
    ASSERT_TRUE(replay.start(&error)) << error;
    ASSERT_TRUE(server.wakeSink("speakers"));
    testing_support::TonePlayer tone(1000.0, 0.5);  // to the default output
    ASSERT_TRUE(tone.start(&error)) << error;
    ASSERT_TRUE(waitForPcm(3 * kBytesPerSecond));
    ToneInTheRecording toneRecorded(pcm, 1000.0);
    ASSERT_TRUE(waitUntil([&] { return toneRecorded.halfSeconds() >= 5; }, testing_support::kLoadedMachineWaitMs))
        << pcm.size() / kBytesPerSecond << " s recorded, " << toneRecorded.halfSeconds() << " half seconds of the tone";
    // The speakers carry the re-play after its own stream has started and their monitor's after
    // the test's: on a busy machine both can lag the recording by seconds.
    ASSERT_TRUE(
        waitUntil([&] { return replay.samples().size() > size_t(2 * 16000); }, testing_support::kLoadedMachineWaitMs))
        << replay.samples().size() << " samples heard";
    tone.stop();
    replay.stop();

    auto stop = call("stopRecorder");
    ASSERT_TRUE(stop.ok()) << stop.describe();
    std::vector<uint8_t> wav = readFile(wavPath());
    ASSERT_GT(wav.size(), 44u + 3 * kBytesPerSecond);
    EXPECT_EQ(intAt(stop.value, "success"), 0);
    EXPECT_EQ(intAt(stop.value, "size"), int64_t(wav.size()));
    EXPECT_EQ(intAt(stop.value, "duration"), int64_t((wav.size() - 44) / kBytesPerSecond * 1000));

    // Records posted just before the stop arrive before its reply; the wait costs nothing then.
    std::vector<uint8_t> opusFile = readFile(opusPath());
    ASSERT_TRUE(waitUntil([&] { return pcm.size() >= wav.size() - 44 && opus.size() >= opusFile.size(); }, 10000));
    EXPECT_EQ(pcm.size(), wav.size() - 44);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44));
    EXPECT_EQ(opus, opusFile);

    // Measured over the whole recording, wherever the test's player delivered the tone.
    std::vector<float> recorded = wavSamples(wav);
    const double recordedSeconds = double(recorded.size()) / 16000;
    expectToneLevel(strongestLevel(recorded, 1000.0, 0.5, recordedSeconds), 0.5, 0.06);
    EXPECT_LT(toneAmplitude(slice(recorded, 0.5, recordedSeconds), 440.0, 16000), 0.01);
    expectToneLevel(strongestLevel(decodeOpusFile(opusFile), 1000.0, 0.5, recordedSeconds), 0.5, 0.1);

    // The user heard it on the speakers, at their own volume.
    std::vector<float> heard = replay.samples();
    ASSERT_GT(heard.size(), size_t(2 * 16000));
    // Measured where the test's own player delivered it, as above.
    double heardSeconds = double(heard.size()) / 16000;
    double heardLevel = strongestLevel(heard, 1000.0, 0.25, heardSeconds);
    EXPECT_GT(heardLevel, 0.1);
    EXPECT_GT(heardLevel, 5 * toneAmplitude(slice(heard, 0.25, heardSeconds), 700.0, 16000));

    EXPECT_EQ(server.defaultSink(), "speakers");
    EXPECT_NEAR(server.sinkVolume("speakers").value_or(-1), 0.8, 1e-3);
}

TEST_F(AudioServerTest, MicrophoneIsMixedInUntilSwitchedOff) {
    // A microphone that hands on its buffers as they fill, with a 440 Hz tone at 0.5. (The
    // server's sine source hands on two seconds at once, every two seconds, as a device that keeps
    // stalling: of each burst only the samples whose moment has not gone out yet are mixed in.)
    std::string error;
    const QString fifo = dir.filePath("tone_mic.fifo");
    ASSERT_TRUE(server.pactl({"load-module", "module-pipe-source", "source_name=tone_mic", "file=" + fifo,
                              "format=s16le", "rate=48000", "channels=1"}));
    ASSERT_TRUE(server.pactl({"set-default-source", "tone_mic"}));
    const auto origin = std::chrono::steady_clock::now();
    testing_support::PipeSourceWriter mic(
        fifo.toStdString(), 48000,
        [origin](testing_support::SteadyTime t) {
            return float(0.5 * std::sin(2 * M_PI * 440.0 * std::chrono::duration<double>(t - origin).count()));
        },
        20);
    ASSERT_TRUE(mic.open(&error)) << error;
    testing_support::SourceRecorder keepReading("tone_mic");
    ASSERT_TRUE(keepReading.start(&error)) << error;
    mic.startWriting();

    expectOk(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), true, "init");
    expectOk(call("startRecorder", startArguments(true)), true, "startRecorder");
    testing_support::TonePlayer tone(1000.0, 0.5);
    ASSERT_TRUE(tone.start(&error)) << error;

    // The system audio does not wait for the microphone's first data. The microphone's part is
    // measured from when its tone is heard.
    auto micHeard = [&] {
        const size_t window = 4000;  // 0.25 s
        if (pcm.size() < 2 * window) return false;
        std::vector<float> last(window);
        for (size_t i = 0; i < window; ++i) {
            int16_t v;
            std::memcpy(&v, &pcm[pcm.size() - 2 * (window - i)], 2);
            last[i] = float(v) / 32767.0f;
        }
        return toneAmplitude(last, 440.0, 16000) > 0.25;
    };
    ASSERT_TRUE(waitUntil(micHeard, 20000)) << "the microphone never came";
    const double micFrom = double(pcm.size()) / kBytesPerSecond;
    ASSERT_TRUE(waitForPcm(pcm.size() + size_t(1.2 * kBytesPerSecond)));
    expectOk(call("switchMicRecorder", map({{"recorderMic", false}})), true, "switch off");
    size_t switchedAt = pcm.size();
    ASSERT_TRUE(waitForPcm(switchedAt + size_t(1.5 * kBytesPerSecond)));
    tone.stop();
    auto stop = call("stopRecorder");
    ASSERT_TRUE(stop.ok());
    keepReading.stop();  // its last read needs the writer's data
    mic.stop();

    std::vector<float> samples = wavSamples(readFile(wavPath()));
    double switchSeconds = double(switchedAt) / kBytesPerSecond;
    std::vector<float> withMic = slice(samples, micFrom, switchSeconds - 0.1);
    std::vector<float> withoutMic = slice(samples, switchSeconds + 0.4, switchSeconds + 1.3);
    ASSERT_GT(withMic.size(), 8000u);
    ASSERT_GT(withoutMic.size(), 8000u);
    // The microphone's tone is at 0.5: the microphone weighs 0.6, system audio 0.4. On a loaded
    // machine its data may come late, and the system audio goes on with silence: its level is
    // that of its strongest half second.
    EXPECT_NEAR(strongestLevel(samples, 440.0, micFrom, switchSeconds - 0.1), 0.6 * 0.5, 0.03);
    expectToneLevel(strongestLevel(samples, 1000.0, micFrom, switchSeconds - 0.1), 0.4 * 0.5, 0.04);
    EXPECT_LT(toneAmplitude(withoutMic, 440.0, 16000), 0.01);
    expectToneLevel(strongestLevel(samples, 1000.0, switchSeconds + 0.4, switchSeconds + 1.3), 0.5, 0.06);
}

// With the microphone on, the mix holds system audio back, and a pause or the stop puts out
// blocks while the host handles it. Its answer comes after them: once it has arrived, the library
// has every block the recording's file holds up to that point, and a paused recording's file
// holds all of them.
TEST_F(AudioServerTest, PauseAndStopAnswerAfterTheLastBlocksOfTheFile) {
    // The PCM bytes received when the answer arrived.
    auto pcmAtAnswer = [this](const std::string& method, channel::MethodReply* reply) {
        auto answer = std::make_shared<std::optional<std::pair<size_t, channel::MethodReply>>>();
        app->invokeMethod(method, {}, [this, answer](const channel::MethodReply& r) { *answer = {pcm.size(), r}; });
        EXPECT_TRUE(waitUntil([&] { return answer->has_value(); }, 30000)) << method;
        if (!answer->has_value()) return size_t(0);
        *reply = (*answer)->second;
        return (*answer)->first;
    };
    expectOk(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), true, "init");
    expectOk(call("startRecorder", startArguments(true)), true, "startRecorder");
    std::string error;
    testing_support::TonePlayer tone(1000.0, 0.5);
    ASSERT_TRUE(tone.start(&error)) << error;
    ASSERT_TRUE(waitForPcm(2 * kBytesPerSecond));  // the sine source may take up to 2 s

    for (int pause = 1; pause <= 2; ++pause) {
        SCOPED_TRACE(pause);
        channel::MethodReply reply;
        const size_t atAnswer = pcmAtAnswer("pauseRecorder", &reply);
        expectOk(reply, true, "pause");
        // While paused, the file on disk holds every block so far, with a header that says so.
        const std::vector<uint8_t> paused = readFile(wavPath());
        ASSERT_EQ(paused.size(), 44 + atAnswer);
        EXPECT_EQ(uint32_t(paused[40] | paused[41] << 8 | paused[42] << 16 | paused[43] << 24), uint32_t(atAnswer));
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), paused.begin() + 44));
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(pcm.size(), atAnswer);
        expectOk(call("resumeRecorder"), true, "resume");
        ASSERT_TRUE(waitForPcm(pcm.size() + kBytesPerSecond / 2));
    }
    channel::MethodReply stop;
    const size_t atAnswer = pcmAtAnswer("stopRecorder", &stop);
    ASSERT_TRUE(stop.ok()) << stop.describe();
    tone.stop();
    const std::vector<uint8_t> wav = readFile(wavPath());
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(atAnswer, wav.size() - 44);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), wav.begin() + 44, wav.end()));
}

TEST_F(AudioServerTest, WithoutAMicrophoneTheRecordingStillRunsOnSystemAudio) {
    ASSERT_TRUE(server.pactl({"set-default-source", "speakers.monitor"}));
    ASSERT_TRUE(server.setSinkVolume("speakers", 0.6));
    expectOk(call("checkMicActive"), false, "checkMicActive");
    expectOk(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), true, "init");

    // Asked for with the microphone, the start fails and leaves the output as it was.
    expectOk(call("startRecorder", startArguments(true)), false, "start with microphone");
    EXPECT_EQ(server.defaultSink(), "speakers");
    EXPECT_NEAR(server.sinkVolume("speakers").value_or(-1), 0.6, 1e-3);

    expectOk(call("startRecorder", startArguments(false)), true, "start without microphone");
    ASSERT_TRUE(waitForPcm(kBytesPerSecond / 4));
    expectOk(call("switchMicRecorder", map({{"recorderMic", true}})), false, "switch on");
    size_t afterSwitch = pcm.size();
    EXPECT_TRUE(waitForPcm(afterSwitch + kBytesPerSecond / 4)) << "the mix stalled";

    expectOk(call("pauseRecorder"), true, "pause");
    waitUntil([] { return false; }, 200);  // blocks already on their way
    size_t paused = pcm.size();
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(pcm.size(), paused);
    expectOk(call("resumeRecorder"), true, "resume");
    EXPECT_TRUE(waitForPcm(paused + kBytesPerSecond / 4));

    auto stop = call("stopRecorder");
    ASSERT_TRUE(stop.ok());
    EXPECT_EQ(intAt(stop.value, "success"), 0);
    EXPECT_EQ(server.defaultSink(), "speakers");
}

// The loopback runs at 48 kHz when a stream of that rate opens it first, as most players do: the
// server resamples its monitor to the capture's 44.1 kHz and hands the capture blocks as short as
// one frame. A pure tone played there is recorded pure: no sample strays from the tone's shape.
TEST_F(AudioServerTest, APureToneThroughALoopbackAt48kHzIsRecordedWithoutAStraySample) {
    expectOk(call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}})), true, "init");
    std::string error;
    testing_support::TonePlayer tone(1000.0, 0.5, "VelmoraRecorder", 48000, 2000);  // rides out a busy machine
    ASSERT_TRUE(tone.start(&error)) << error;
    ASSERT_TRUE(waitUntil([&] { return server.sinkRate("VelmoraRecorder") == 48000; }, 10000))
        << "the loopback runs at " << server.sinkRate("VelmoraRecorder").value_or(0) << " Hz";
    expectOk(call("startRecorder", startArguments(false)), true, "startRecorder");
    ASSERT_TRUE(waitForPcm(size_t(12.5 * kBytesPerSecond)));
    EXPECT_EQ(server.sinkRate("VelmoraRecorder"), 48000);
    ASSERT_TRUE(call("stopRecorder").ok());
    tone.stop();

    // From 0.5 s on: the tone's first moments reach the capture as it starts.
    const std::vector<float> samples = slice(wavSamples(readFile(wavPath())), 0.5, 12.5);
    const Strays strays = straysFromTheToneShape(samples, 4.0);
    std::cout << "samples off the tone's shape by more than 4 steps: " << strays.samples << " in " << strays.checked
              << " half seconds (worst " << strays.worst << " steps), " << strays.playerDropped
              << " left out where the player ran dry" << std::endl;
    EXPECT_GE(strays.checked, 18u);
    EXPECT_EQ(strays.samples, 0u);
}
