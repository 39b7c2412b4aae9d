// The re-play of the system audio on the former output, on a private sound server: it keeps no
// backlog after a stall, a pause silences it until the resume, a loopback that stood still for long
// is heard again at once, a tone already playing goes on at the start with a gap no longer than the
// re-play's delay, and its thread runs above ordinary threads where the system allows it. (What
// jitter costs is measured against a simulated server in tests/unit/audio/replay_buffer_test.cpp
// and on this server beside a bare client in bench/replay.)
#include <pulse/simple.h>
#include <sched.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "audio_test_support.h"
#include "loaded_machine.h"
#include "platform/audio_device_util.h"
#include "platform/black_hole_util.h"
#include "platform/pulse_connection.h"
#include "pulse_streams.h"
#include "recorder/speaker_capture.h"
#include "temp_home.h"
#include "tone_analysis.h"
#include "tone_breaks.h"
#include "utils/player_util.h"

using namespace audio_test;
using testing_support::kLoadedMachineWaitMs;
using testing_support::toneAmplitude;
using testing_support::toneBreaks;
using testing_support::waitUntil;

namespace {

using ReplayClock = std::chrono::steady_clock;
constexpr double kReplayTone = 1000.0;
constexpr int kHeardRate = testing_support::SourceRecorder::kRate;

// What the speakers play, as 16 kHz mono floats in 5 ms reads, on a thread above ordinary ones
// where the system allows it, with the moment each read came: the samples against the time that
// passed tell how long the speakers stood still.
class ReplayListener {
public:
    ~ReplayListener() { stop(); }
    bool start(std::string* error) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kHeardRate), 1};
        pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(kRead * sizeof(float))};
        int err = 0;
        pa_simple* s = pa_simple_new(nullptr, "replay-test", PA_STREAM_RECORD, "speakers.monitor", "listen", &spec,
                                     nullptr, &attr, &err);
        if (!s) {
            *error = pa_strerror(err);
            return false;
        }
        thread_ = std::thread([this, s] {
            sched_param param{};
            param.sched_priority = 1;
            sched_setscheduler(0, SCHED_RR, &param);  // where allowed
            std::vector<float> read(kRead);
            int e = 0;
            while (!stop_ && pa_simple_read(s, read.data(), read.size() * sizeof(float), &e) >= 0) {
                std::lock_guard guard(mutex_);
                samples_.insert(samples_.end(), read.begin(), read.end());
                arrivals_.push_back(ReplayClock::now());
            }
            pa_simple_free(s);
        });
        return true;
    }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<float> samples() {
        std::lock_guard guard(mutex_);
        return samples_;
    }
    size_t size() {
        std::lock_guard guard(mutex_);
        return samples_.size();
    }
    // How much less the speakers played between the reads ending at `from` and at `to` than the
    // time that passed: the time they stood still.
    double timeLostMs(size_t from, size_t to) {
        std::lock_guard guard(mutex_);
        const size_t a = from / kRead, b = std::min(to / kRead, arrivals_.size());
        if (a == 0 || b <= a) return 0;
        const double passed = std::chrono::duration<double, std::milli>(arrivals_[b - 1] - arrivals_[a - 1]).count();
        return passed - 1000.0 * double((b - a) * kRead) / kHeardRate;
    }

private:
    static constexpr size_t kRead = kHeardRate / 200;  // 5 ms
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<float> samples_;
    std::vector<ReplayClock::time_point> arrivals_;
};

class ReplayTest : public AudioServerTest {
protected:
    void SetUp() override {
        AudioServerTest::SetUp();
        ASSERT_EQ(host::BlackHoleUtil::checkAndInstallDriver("unused"), 0);
        capture.setAudioCallback([](std::span<const float>) {});
    }
    void TearDown() override {
        if (playedTone) playedTone->stop();
        if (heardAtSpeakers) heardAtSpeakers->stop();
        capture.stopCapture();
        AudioServerTest::TearDown();
    }
    void startRecording() {
        ASSERT_TRUE(capture.startCapture(false, dir.path().toStdString()));
        ASSERT_NE(capture.player(), nullptr);
    }
    // A recording under way with a steady tone played to the default output (the loopback) and
    // heard at the speakers through the re-play.
    void hearAToneThroughTheReplay() {
        ASSERT_NO_FATAL_FAILURE(startRecording());
        std::string error;
        heardAtSpeakers.emplace("speakers.monitor");
        ASSERT_TRUE(heardAtSpeakers->start(&error)) << error;
        playedTone.emplace(kReplayTone, 0.5);
        ASSERT_TRUE(playedTone->start(&error)) << error;
        ASSERT_TRUE(waitUntil([&] { return lastLevel(*heardAtSpeakers, 0.25) > 0.1; }, 20000)) << "never heard";
    }
    // The least the re-play held, sampled over `ms`: a backlog it keeps shows in every sample.
    size_t leastHeldOver(int ms) {
        size_t least = SIZE_MAX;
        const auto until = ReplayClock::now() + std::chrono::milliseconds(ms);
        while (ReplayClock::now() < until) {
            least = std::min(least, capture.player()->bufferedBytes());
            QThread::msleep(5);
        }
        return least;
    }
    // The 1 kHz level the speakers played in the last `seconds` of what `heard` has recorded.
    template <class Heard> static double lastLevel(Heard& heard, double seconds) {
        std::vector<float> samples = heard.samples();
        const auto n = std::min(samples.size(), size_t(seconds * kHeardRate));
        return toneAmplitude(std::span<const float>(samples).last(n), kReplayTone, kHeardRate);
    }
    // Records until `seconds` more have been heard.
    template <class Heard> static void hearFor(Heard& heard, double seconds) {
        const size_t until = heard.samples().size() + size_t(seconds * kHeardRate);
        ASSERT_TRUE(waitUntil([&] { return heard.samples().size() >= until; }, kLoadedMachineWaitMs));
    }
    // Holds the loopback still (suspended: its monitor gives nothing meanwhile) for `ms`; the time
    // it actually stood still, as near as this side can tell.
    std::chrono::milliseconds holdLoopback(int ms) {
        auto control = host::PulseConnection::open("replay test");
        EXPECT_TRUE(control);
        if (!control) return {};
        EXPECT_TRUE(control->suspendSink(host::AudioDeviceUtil::kLoopbackDeviceName, true));
        const auto from = ReplayClock::now();
        std::this_thread::sleep_until(from + std::chrono::milliseconds(ms));
        const auto to = ReplayClock::now();
        EXPECT_TRUE(control->suspendSink(host::AudioDeviceUtil::kLoopbackDeviceName, false));
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
    }

    host::SpeakerCapture capture{"unused"};
    std::optional<testing_support::SourceRecorder> heardAtSpeakers;
    std::optional<testing_support::TonePlayer> playedTone;
};

constexpr double kReplayBytesPerMs = 44100.0 * 4 / 1000;

}  // namespace

// The former output asked for nothing for a second (as when the program or the machine stalls):
// what was read meanwhile is dropped, not played late for the rest of the recording.
TEST_F(ReplayTest, AStalledOutputLeavesNoBacklogAndTheUserHearsOn) {
    ASSERT_NO_FATAL_FAILURE(hearAToneThroughTheReplay());

    ASSERT_TRUE(server.pactl({"suspend-sink", "speakers", "1"}));
    QThread::msleep(1000);
    ASSERT_TRUE(server.pactl({"suspend-sink", "speakers", "0"}));
    ASSERT_TRUE(waitUntil([&] { return lastLevel(*heardAtSpeakers, 0.25) > 0.1; }, 20000))
        << "not heard after the stall";

    // The buffer keeps what the output takes at one request and a read or two; the second read
    // meanwhile would be 176,400 bytes.
    const size_t bound = size_t(100 * kReplayBytesPerMs);
    EXPECT_LE(leastHeldOver(1000), bound);
}

TEST_F(ReplayTest, APauseSilencesTheReplayUntilTheResume) {
    ASSERT_NO_FATAL_FAILURE(hearAToneThroughTheReplay());

    ASSERT_TRUE(capture.pause());
    // The server plays out what it holds (tens of milliseconds); then nothing comes.
    EXPECT_TRUE(waitUntil([&] { return lastLevel(*heardAtSpeakers, 0.25) < 0.01; }, 20000)) << "heard while paused";
    EXPECT_EQ(leastHeldOver(300), 0u);

    ASSERT_TRUE(capture.resume());
    EXPECT_TRUE(waitUntil([&] { return lastLevel(*heardAtSpeakers, 0.25) > 0.1; }, 20000))
        << "not heard after the resume";
}

// The loopback stood still for long (a suspended sink: its monitor's positions stopped while time
// went on). The user hears the system's audio again as soon as it comes back, not seconds later.
TEST_F(ReplayTest, AfterTheLoopbackStoodStillTheUserHearsItAgainAtOnce) {
    ASSERT_NO_FATAL_FAILURE(hearAToneThroughTheReplay());

    for (int ms : {100, 1000}) {
        const size_t from = heardAtSpeakers->samples().size();
        const auto stood = holdLoopback(ms);
        hearFor(*heardAtSpeakers, 2.0);
        const auto breaks = toneBreaks(heardAtSpeakers->samples(), kHeardRate, kReplayTone, from,
                                       heardAtSpeakers->samples().size(), 200);
        // Before, a tenth of a second cost five seconds of silence and a second ninety.
        EXPECT_LE(breaks.longestMs, double(stood.count()) + 250) << ms << " ms still";
        EXPECT_GT(lastLevel(*heardAtSpeakers, 0.25), 0.1) << ms << " ms still: not heard again";
    }
}

// A tone already playing on the former output when the recording starts moves into the loopback
// and comes back through the re-play: the user hears a gap no longer than the re-play's own delay,
// silence and the time the speakers stood still together. A busy machine may hold the sound
// server up for tens of milliseconds at any moment, which only lengthens a gap: up to five starts
// are made, and one within the bound is enough.
TEST_F(ReplayTest, AToneAlreadyPlayingGoesOnAtTheStartWithAGapNoLongerThanTheReplaysDelay) {
    std::string error;
    ReplayListener heard;
    ASSERT_TRUE(heard.start(&error)) << error;
    // The speakers in the short blocks their listener asks for, as a device plays.
    ASSERT_TRUE(server.wakeSink("speakers"));
    std::string gaps;
    bool within = false;
    for (int attempt = 0; attempt < 5 && !within; ++attempt) {
        testing_support::TonePlayer tone(kReplayTone, 0.5);  // the default output: the speakers yet
        ASSERT_TRUE(tone.start(&error)) << error;
        ASSERT_TRUE(waitUntil([&] { return lastLevel(heard, 0.25) > 0.1; }, kLoadedMachineWaitMs)) << "never heard";
        hearFor(heard, 0.3);
        const size_t from = heard.size();
        startRecording();
        hearFor(heard, 1.0);
        const size_t to = heard.size();
        const auto breaks = toneBreaks(heard.samples(), kHeardRate, kReplayTone, from, to);
        const double gap = breaks.longestMs + std::max(0.0, heard.timeLostMs(from, to));
        // The re-play's delay: the 30 ms of the output's buffer and a read or two of the loopback.
        within = gap <= 50.0 && lastLevel(heard, 0.25) > 0.1;
        gaps += " " + std::to_string(int(gap)) + " ms";
        tone.stop();
        capture.stopCapture();
    }
    EXPECT_TRUE(within) << "gaps at the start:" << gaps;
}

// Where this process may ask for real time itself (as here, when the tests run with the
// privilege), the re-play's event thread runs round-robin above every ordinary thread.
TEST_F(ReplayTest, TheReplayThreadRunsAboveOrdinaryThreadsWhereAllowed) {
    sched_param param{};
    param.sched_priority = 1;
    bool allowed = false;
    std::thread([&] { allowed = sched_setscheduler(0, SCHED_RR, &param) == 0; }).join();
    if (!allowed) GTEST_SKIP() << "this process may not ask for real time";
    startRecording();
    int found = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "tallivox-replay") continue;
        ++found;
        EXPECT_EQ(sched_getscheduler(pid_t(task.toInt())) & ~SCHED_RESET_ON_FORK, SCHED_RR);
    }
    EXPECT_EQ(found, 1);
}
