// The re-play of the system audio on the former output, on a private sound server: it keeps no
// backlog after a stall, and a pause silences it until the resume.
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>

#include "audio_test_support.h"
#include "platform/black_hole_util.h"
#include "pulse_streams.h"
#include "recorder/speaker_capture.h"
#include "temp_home.h"
#include "tone_analysis.h"
#include "utils/player_util.h"

using namespace audio_test;
using testing_support::toneAmplitude;
using testing_support::waitUntil;

namespace {

class ReplayTest : public AudioServerTest {
protected:
    void SetUp() override {
        AudioServerTest::SetUp();
        ASSERT_EQ(host::BlackHoleUtil::checkAndInstallDriver("unused"), 0);
        capture.setAudioCallback([](std::span<const float>) {});
        ASSERT_TRUE(capture.startCapture(false, dir.path().toStdString()));
        ASSERT_NE(capture.player(), nullptr);
    }
    void TearDown() override {
        capture.stopCapture();
        AudioServerTest::TearDown();
    }
    // The least the re-play held, sampled over `ms`: a backlog it keeps shows in every sample.
    size_t leastHeldOver(int ms) {
        size_t least = SIZE_MAX;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            least = std::min(least, capture.player()->bufferedBytes());
            QThread::msleep(5);
        }
        return least;
    }
    // The 1 kHz level the speakers played in the last `seconds` of what `heard` has recorded.
    static double lastLevel(testing_support::SourceRecorder& heard, double seconds) {
        std::vector<float> samples = heard.samples();
        const auto n = std::min(samples.size(), size_t(seconds * testing_support::SourceRecorder::kRate));
        return toneAmplitude(std::span<const float>(samples).last(n), 1000.0, testing_support::SourceRecorder::kRate);
    }

    host::SpeakerCapture capture{"unused"};
};

constexpr double kReplayBytesPerMs = 44100.0 * 4 / 1000;

}  // namespace

// The former output asked for nothing for a second (as when the program or the machine stalls):
// what was read meanwhile is dropped, not played late for the rest of the recording.
TEST_F(ReplayTest, AStalledOutputLeavesNoBacklogAndTheUserHearsOn) {
    std::string error;
    testing_support::SourceRecorder heard("speakers.monitor");
    ASSERT_TRUE(heard.start(&error)) << error;
    testing_support::TonePlayer tone(1000.0, 0.5);  // to the default output, the loopback
    ASSERT_TRUE(tone.start(&error)) << error;
    ASSERT_TRUE(waitUntil([&] { return lastLevel(heard, 0.25) > 0.1; }, 20000)) << "never heard";

    ASSERT_TRUE(server.pactl({"suspend-sink", "speakers", "1"}));
    QThread::msleep(1000);
    ASSERT_TRUE(server.pactl({"suspend-sink", "speakers", "0"}));
    ASSERT_TRUE(waitUntil([&] { return lastLevel(heard, 0.25) > 0.1; }, 20000)) << "not heard after the stall";

    // The buffer keeps its reserve and a request or two; the second read meanwhile would be
    // 176,400 bytes.
    const size_t bound = size_t(100 * kReplayBytesPerMs);
    EXPECT_LE(leastHeldOver(1000), bound);
    tone.stop();
    heard.stop();
}

TEST_F(ReplayTest, APauseSilencesTheReplayUntilTheResume) {
    std::string error;
    testing_support::SourceRecorder heard("speakers.monitor");
    ASSERT_TRUE(heard.start(&error)) << error;
    testing_support::TonePlayer tone(1000.0, 0.5);
    ASSERT_TRUE(tone.start(&error)) << error;
    ASSERT_TRUE(waitUntil([&] { return lastLevel(heard, 0.25) > 0.1; }, 20000)) << "never heard";

    ASSERT_TRUE(capture.pause());
    // The server plays out what it holds (tens of milliseconds); then nothing comes.
    EXPECT_TRUE(waitUntil([&] { return lastLevel(heard, 0.25) < 0.01; }, 20000)) << "heard while paused";
    EXPECT_EQ(leastHeldOver(300), 0u);

    ASSERT_TRUE(capture.resume());
    EXPECT_TRUE(waitUntil([&] { return lastLevel(heard, 0.25) > 0.1; }, 20000)) << "not heard after the resume";
    tone.stop();
    heard.stop();
}
