// Where the microphone sits against the system audio in a recording. Both sources carry one
// on/off pattern of the clock (the system audio a 1 kHz tone played to the loopback, the
// microphone a 440 Hz tone written into a pipe source), so a sound that happens at one moment in
// both shows how far apart the recording puts them: the same distance whether the microphone
// delivered from the start, began 2 s late, or came back from one pause or ten.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>

#include "audio_test_support.h"
#include "pulse_streams.h"
#include "temp_home.h"
#include "timed_signals.h"
#include "tone_analysis.h"

using namespace audio_test;
using testing_support::SteadyTime;
using testing_support::waitUntil;

namespace {

constexpr double kSystemTone = 1000.0;
constexpr double kMicTone = 440.0;
constexpr int kSlotMs = 40;
constexpr size_t kAlignBytesPerSecond = 32000;
constexpr int kSamplesPerMs = 16;

// A fixed random on/off sequence of 40 ms slots: no two stretches of it look alike.
bool slotOn(int64_t slot) {
    uint64_t z = uint64_t(slot) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return ((z ^ (z >> 31)) & 1) != 0;
}

bool patternOnAtMs(int64_t ms) { return ms >= 0 && slotOn(ms / kSlotMs); }

testing_support::TimedSignal patternTone(SteadyTime origin, double frequency) {
    return [origin, frequency](SteadyTime t) {
        const double s = std::chrono::duration<double>(t - origin).count();
        if (s < 0 || !patternOnAtMs(int64_t(s * 1000))) return 0.0f;
        return float(0.5 * std::sin(2 * M_PI * frequency * s));
    };
}

// Per millisecond of the recording: whether the tone sounds in the 10 ms around it.
std::vector<bool> toneOnPerMs(const std::vector<float>& samples, double frequency, double threshold) {
    const size_t window = 10 * kSamplesPerMs;
    std::vector<bool> on(samples.size() / kSamplesPerMs, false);
    for (size_t ms = 0; ms < on.size(); ++ms) {
        const size_t centre = ms * kSamplesPerMs + kSamplesPerMs / 2;
        if (centre < window / 2 || centre + window / 2 > samples.size()) continue;
        std::span<const float> part(samples.data() + centre - window / 2, window);
        on[ms] = testing_support::toneAmplitude(part, frequency, 16000) > threshold;
    }
    return on;
}

// The lag in [lagFrom, lagTo] at which `compare(t, lag)` (nothing: not comparable) matches for the
// largest share of the milliseconds t of [fromMs, toMs); nothing unless that share is 75 % (a
// wrong lag matches about half of a random pattern; a loaded machine may make a source drop out
// for a moment).
template <typename Compare> std::optional<int> bestLag(int fromMs, int toMs, int lagFrom, int lagTo, Compare compare) {
    int best = 0;
    double bestShare = -1;
    for (int lag = lagFrom; lag <= lagTo; ++lag) {
        int matched = 0, compared = 0;
        for (int t = fromMs; t < toMs; ++t) {
            std::optional<bool> same = compare(t, lag);
            if (!same) continue;
            ++compared;
            matched += *same ? 1 : 0;
        }
        if (compared < 800) continue;
        const double share = double(matched) / compared;
        if (share > bestShare) {
            bestShare = share;
            best = lag;
        }
    }
    if (bestShare < 0.75) return std::nullopt;
    return best;
}

struct Tones {
    std::vector<bool> system, mic;
};

Tones tonesOf(const std::vector<float>& samples) {
    // Mixed, the system tone is at 0.2 (0.5 alone) and the microphone's at 0.3.
    return {toneOnPerMs(samples, kSystemTone, 0.1), toneOnPerMs(samples, kMicTone, 0.15)};
}

// How much later than the system audio a sound of the same moment comes out from the microphone,
// measured over [fromMs, toMs) of the recording against the microphone in [segmentFrom, segmentTo).
std::optional<int> micLagMs(const Tones& tones, int fromMs, int toMs, int segmentFrom, int segmentTo) {
    return bestLag(fromMs, toMs, -1500, 1500, [&](int t, int lag) -> std::optional<bool> {
        const int m = t + lag;
        if (m < segmentFrom || m >= segmentTo) return std::nullopt;
        return tones.mic[size_t(m)] == tones.system[size_t(t)];
    });
}

// The moment of the pattern (ms after its origin) that the system audio holds at the
// recording's first millisecond, measured over [fromMs, toMs); near `guessMs`.
std::optional<int> systemPatternStartMs(const Tones& tones, int fromMs, int toMs, int guessMs) {
    return bestLag(fromMs, toMs, guessMs - 1500, guessMs + 1500, [&](int t, int lag) -> std::optional<bool> {
        return patternOnAtMs(t + lag) == tones.system[size_t(t)];
    });
}

class MicAlignmentTest : public AudioServerTest {
protected:
    // How one recording goes: the microphone delivers from the start or `lateBy` after it, in
    // periods of `micPeriodMs`, and the recording is paused `pauses` times for `pauseFor`, with
    // `segmentBytes` recorded before each pause and after the last.
    struct Plan {
        std::chrono::milliseconds lateBy{0};
        int pauses = 1;
        size_t segmentBytes = 4 * kAlignBytesPerSecond;
        std::chrono::milliseconds pauseFor{1500};
        int micPeriodMs = 5;
        // Without pauses: the microphone stalls this long after the first stretch, then hands on
        // the stall's samples at once, or loses them with `stallLoses`.
        std::chrono::milliseconds micStall{0};
        bool stallLoses = false;
    };
    // What one recording showed, in milliseconds of the recording.
    struct Alignment {
        // How much later than the system audio the microphone comes out, per stretch between pauses.
        std::vector<std::optional<int>> segments;
        // The system audio's place in the pattern before and after the microphone's first data.
        std::optional<int> systemBeforeMic, systemAfterMic;
    };

    // Whether the last quarter second the library received holds the system audio's tone (on
    // about half of the time, mixed at 0.2).
    bool systemToneInLastQuarterSecond() const {
        const size_t window = 4000;
        if (pcm.size() < 2 * window) return false;
        std::vector<float> last(window);
        for (size_t i = 0; i < window; ++i) {
            int16_t v;
            std::memcpy(&v, &pcm[pcm.size() - 2 * (window - i)], 2);
            last[i] = float(v) / 32768.0f;
        }
        return testing_support::toneAmplitude(last, kSystemTone, 16000) > 0.04;
    }

    Alignment record(const Plan& plan) {
        const QString name = QString("pipe_mic%1_%2_%3%4")
                                 .arg(plan.lateBy.count())
                                 .arg(plan.pauses)
                                 .arg(plan.micStall.count())
                                 .arg(plan.stallLoses ? "_lost" : "");
        const QString fifo = dir.filePath(name + ".fifo");
        EXPECT_TRUE(server.pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo,
                                  "format=s16le", "rate=48000", "channels=1"}));
        EXPECT_TRUE(server.pactl({"set-default-source", name}));
        pcm.clear();
        const SteadyTime origin = std::chrono::steady_clock::now();
        std::string error;
        testing_support::PipeSourceWriter mic(fifo.toStdString(), 48000, patternTone(origin, kMicTone),
                                              plan.micPeriodMs);
        EXPECT_TRUE(mic.open(&error)) << error;
        testing_support::SourceRecorder keepReading(name.toStdString());
        EXPECT_TRUE(keepReading.start(&error)) << error;
        if (plan.lateBy.count() == 0) mic.startWriting();

        Alignment result;
        auto init = call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}}));
        auto start = call("startRecorder", startArguments(true));
        EXPECT_TRUE(init.ok() && start.ok() && start.value == channel::Value(true)) << start.describe();
        if (!start.ok()) return result;
        const auto started = std::chrono::steady_clock::now();
        testing_support::SignalPlayer system(patternTone(origin, kSystemTone), "VelmoraRecorder");
        EXPECT_TRUE(system.start(&error)) << error;
        auto ms = [](size_t bytes) { return int(bytes * 1000 / kAlignBytesPerSecond); };
        int systemHeardMs = 0;
        if (plan.lateBy.count() > 0) {
            // Late after the system audio is first heard in the recording: on a busy machine the
            // test's player can take a while to start.
            EXPECT_TRUE(waitUntil([&] { return systemToneInLastQuarterSecond(); }, 20000)) << "no system audio";
            systemHeardMs = ms(pcm.size());
            const auto heard = std::chrono::steady_clock::now();
            waitUntil([&] { return std::chrono::steady_clock::now() >= heard + plan.lateBy; }, 10000);
            mic.startWriting();
        }
        // Where each stretch between pauses begins in the recording, and where the last ends.
        std::vector<size_t> bounds{pcm.size()};
        for (int pause = 0; pause < plan.pauses; ++pause) {
            EXPECT_TRUE(waitForPcm(bounds.back() + plan.segmentBytes));
            EXPECT_TRUE(call("pauseRecorder").ok());
            bounds.push_back(pcm.size());
            waitUntil([] { return false; }, int(plan.pauseFor.count()));
            EXPECT_TRUE(call("resumeRecorder").ok());
        }
        const int stallMs = int(plan.micStall.count());
        if (stallMs > 0) {
            EXPECT_TRUE(waitForPcm(bounds.back() + plan.segmentBytes));
            bounds.push_back(pcm.size());
            mic.stall(plan.micStall, !plan.stallLoses);
        }
        EXPECT_TRUE(waitForPcm(bounds.back() + plan.segmentBytes + size_t(stallMs) * kAlignBytesPerSecond / 1000));
        EXPECT_TRUE(call("stopRecorder").ok());
        system.stop();
        keepReading.stop();  // its last read needs the writer's data
        mic.stop();

        const Tones tones = tonesOf(wavSamples(readFile(wavPath())));
        bounds.push_back(pcm.size());
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            // After a pause the microphone's first 160 ms in the recording are from before it; after
            // a stall it is missing for the stall and may be off while its backlog comes.
            const int from = ms(bounds[k]), to = ms(bounds[k + 1]);
            const int micFrom = k == 0 ? from : stallMs > 0 ? from + stallMs + 700 : from + 200;
            result.segments.push_back(micLagMs(tones, std::max(from + 500, micFrom), to - 200, micFrom, to));
        }
        const int guess = int(std::chrono::duration_cast<std::chrono::milliseconds>(started - origin).count());
        if (plan.lateBy.count() > 0) {
            result.systemBeforeMic =
                systemPatternStartMs(tones, std::max(500, systemHeardMs), ms(bounds[0]) - 300, guess);
            result.systemAfterMic = systemPatternStartMs(tones, ms(bounds[0]) + 500, ms(bounds[1]) - 100, guess);
        }
        return result;
    }
};

std::string text(const std::optional<int>& ms) { return ms ? std::to_string(*ms) + " ms" : "not found"; }

}  // namespace

TEST_F(MicAlignmentTest, ALateMicrophoneSitsWhereAnOnTimeOneSits) {
    const Alignment onTime = record({std::chrono::milliseconds(0)});
    const Alignment late = record({std::chrono::milliseconds(2000)});
    ASSERT_EQ(onTime.segments.size(), 2u);
    ASSERT_EQ(late.segments.size(), 2u);
    std::cout << "microphone after system audio | on time " << text(onTime.segments[0]) << ", after a pause "
              << text(onTime.segments[1]) << " | 2 s late " << text(late.segments[0]) << ", after a pause "
              << text(late.segments[1]) << std::endl;
    ASSERT_TRUE(onTime.segments[0] && onTime.segments[1] && late.segments[0] && late.segments[1]);
    EXPECT_NEAR(*onTime.segments[1], *onTime.segments[0], 20);
    EXPECT_NEAR(*late.segments[0], *onTime.segments[0], 20);
    EXPECT_NEAR(*late.segments[1], *onTime.segments[0], 20);
    // The system audio went on unbroken while the microphone was missing and when it came.
    ASSERT_TRUE(late.systemBeforeMic && late.systemAfterMic);
    EXPECT_NEAR(*late.systemAfterMic, *late.systemBeforeMic, 10);
}

// Every pause cuts both streams and every resume starts them again, the microphone in whole
// periods of 20 ms as a device delivers them: in every stretch between pauses the microphone sits
// where it sat in the first, however many pauses came before.
TEST_F(MicAlignmentTest, TheMicrophoneKeepsItsPlaceAcrossTenPauses) {
    const Alignment paused =
        record({std::chrono::milliseconds(0), 10, kAlignBytesPerSecond * 8 / 5, std::chrono::milliseconds(300), 20});
    ASSERT_EQ(paused.segments.size(), 11u);
    std::cout << "microphone after system audio, per stretch between pauses:";
    for (const std::optional<int>& lag : paused.segments) std::cout << " " << text(lag);
    std::cout << std::endl;
    ASSERT_TRUE(paused.segments[0]);
    for (size_t k = 1; k < paused.segments.size(); ++k) {
        ASSERT_TRUE(paused.segments[k]) << "stretch " << k;
        EXPECT_NEAR(*paused.segments[k], *paused.segments[0], 10) << "stretch " << k;
    }
}

// The microphone stops delivering for half a second or a second while the system audio flows (a
// stalled device, a descheduled reader), then hands on its backlog at once or comes back without
// it: after the stall it sits where it sat before.
TEST_F(MicAlignmentTest, AfterAStallTheMicrophoneSitsWhereItSatBefore) {
    struct Case {
        const char* name;
        std::chrono::milliseconds stall;
        bool loses;
    } cases[] = {{"0.5 s, then its backlog", std::chrono::milliseconds(500), false},
                 {"1 s, then its backlog", std::chrono::milliseconds(1000), false},
                 {"1 s, its samples lost", std::chrono::milliseconds(1000), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Alignment stalled =
            record({std::chrono::milliseconds(0), 0, 4 * kAlignBytesPerSecond, {}, 20, c.stall, c.loses});
        ASSERT_EQ(stalled.segments.size(), 2u);
        std::cout << "microphone after system audio, stall of " << c.name << ": before " << text(stalled.segments[0])
                  << ", after " << text(stalled.segments[1]) << std::endl;
        ASSERT_TRUE(stalled.segments[0] && stalled.segments[1]);
        EXPECT_NEAR(*stalled.segments[1], *stalled.segments[0], 10);
    }
}
