// Where the microphone sits against the system audio in a recording. Both sources carry one
// on/off pattern of the clock (the system audio a 1 kHz tone played to the loopback, the
// microphone a 440 Hz tone written into a pipe source), so a sound that happens at one moment in
// both shows how far apart the recording puts them: the same distance whether the microphone
// delivered from the start, began 2 s late, came back from one pause or fifty, stalled, or
// delivered half a second at a time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include <QDir>
#include <QFile>

#include "audio_test_support.h"
#include "logger/logger.h"
#include "platform/pulse_connection.h"
#include "pulse_streams.h"
#include "temp_home.h"
#include "timed_pattern.h"
#include "timed_signals.h"
#include "tone_analysis.h"

using namespace audio_test;
using testing_support::kPatternMicCarrier;
using testing_support::kPatternMicTone;
using testing_support::kPatternSystemTone;
using testing_support::patternTone;
using testing_support::PatternTones;
using testing_support::SteadyTime;
using testing_support::waitUntil;

namespace {

constexpr size_t kAlignBytesPerSecond = 32000;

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
        // the stall's samples at once, or loses them with `stallLoses`; with `programStalls`, the
        // program's reading of both captures stalls instead (the sources go on).
        std::chrono::milliseconds micStall{0};
        bool stallLoses = false;
        bool programStalls = false;
        // A steady tone under the microphone's pattern.
        bool micCarrier = false;
    };
    // What one recording showed, in milliseconds of the recording.
    struct Alignment {
        // How much later than the system audio the microphone comes out, per stretch between pauses.
        std::vector<std::optional<int>> segments;
        // The system audio's place in the pattern before and after the microphone's first data.
        std::optional<int> systemBeforeMic, systemAfterMic;
        // With the carrier: the share of the recording (but its first half second and its last
        // second) that holds the microphone.
        double micPresent = 0;
        // What the program's log says it did with microphone samples it had no place for.
        std::string micCounts;
    };

    // The program's line on the microphone samples it mixed as silence or dropped (none when it
    // did neither).
    std::string micCountsLogged() const {
        host::Logger::shared().drain();
        for (const QFileInfo& file : QDir(logFolder()).entryInfoList(QDir::Files)) {
            QFile f(file.filePath());
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QString text = QString::fromUtf8(f.readAll());
            const qsizetype at = text.lastIndexOf("Microphone samples mixed as silence");
            if (at >= 0) return text.mid(at, text.indexOf('\n', at) - at).toStdString();
        }
        return "no microphone samples mixed as silence or dropped";
    }
    QString logFolder() const { return dir.filePath("logs"); }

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
        return testing_support::toneAmplitude(last, kPatternSystemTone, 16000) > 0.04;
    }

    Alignment record(const Plan& plan) {
        const QString name = QString("pipe_mic%1_%2_%3%4%5_%6")
                                 .arg(plan.lateBy.count())
                                 .arg(plan.pauses)
                                 .arg(plan.micStall.count())
                                 .arg(plan.stallLoses ? "_lost" : "")
                                 .arg(plan.programStalls ? "_program" : "")
                                 .arg(plan.micPeriodMs);
        const QString fifo = dir.filePath(name + ".fifo");
        EXPECT_TRUE(server.pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + fifo,
                                  "format=s16le", "rate=48000", "channels=1"}));
        EXPECT_TRUE(server.pactl({"set-default-source", name}));
        // As a device's source thread runs, where the system allows.
        server.raiseThreads("pipe-source");
        pcm.clear();
        QDir(logFolder()).removeRecursively();
        host::Logger::shared().configure(logFolder().toStdString(), true);
        const SteadyTime origin = std::chrono::steady_clock::now();
        std::string error;
        testing_support::PipeSourceWriter mic(fifo.toStdString(), 48000,
                                              patternTone(origin, kPatternMicTone, plan.micCarrier), plan.micPeriodMs);
        EXPECT_TRUE(mic.open(&error)) << error;
        testing_support::SourceRecorder keepReading(name.toStdString());
        EXPECT_TRUE(keepReading.start(&error)) << error;
        if (plan.lateBy.count() == 0) mic.startWriting();

        Alignment result;
        auto init = call("init", map({{"blackHolePath", "x"}, {"reserveStageAudio", false}}));
        auto start = call("startRecorder", startArguments(true));
        EXPECT_TRUE(init.ok() && start.ok() && start.value == channel::Value(true)) << start.describe();
        if (!start.ok()) {
            host::Logger::shared().configure({}, false);
            return result;
        }
        const auto started = std::chrono::steady_clock::now();
        testing_support::SignalPlayer system(patternTone(origin, kPatternSystemTone), "VelmoraRecorder");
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
            if (plan.programStalls) {
                // The thread that reads both captures waits for the connection's lock meanwhile.
                const std::shared_ptr<host::PulseConnection> captures = host::PulseConnection::capture();
                host::PulseConnection::Lock hold(*captures);
                std::this_thread::sleep_for(plan.micStall);
            } else {
                mic.stall(plan.micStall, !plan.stallLoses);
            }
        }
        EXPECT_TRUE(waitForPcm(bounds.back() + plan.segmentBytes + size_t(stallMs) * kAlignBytesPerSecond / 1000));
        EXPECT_TRUE(call("stopRecorder").ok());
        system.stop();
        keepReading.stop();  // its last read needs the writer's data
        mic.stop();

        result.micCounts = micCountsLogged();
        host::Logger::shared().configure({}, false);
        const std::vector<float> recorded = wavSamples(readFile(wavPath()));
        const PatternTones tones = testing_support::patternTonesOf(recorded);
        bounds.push_back(pcm.size());
        if (plan.micCarrier) {
            // Mixed, the carrier is at 0.09.
            const std::vector<bool> carrier = testing_support::toneOnPerMs(recorded, kPatternMicCarrier, 0.045);
            const size_t from = 500, to = carrier.size() > 1500 ? carrier.size() - 1000 : from;
            result.micPresent =
                to > from ? double(std::count(carrier.begin() + long(from), carrier.begin() + long(to), true)) /
                                double(to - from)
                          : 0.0;
        }
        for (size_t k = 0; k + 1 < bounds.size(); ++k) {
            // After a pause the microphone's first 160 ms in the recording are from before it; after
            // a stall it is missing for the stall and may be off while its backlog comes.
            const int from = ms(bounds[k]), to = ms(bounds[k + 1]);
            const int micFrom = k == 0 ? from : stallMs > 0 ? from + stallMs + 700 : from + 200;
            result.segments.push_back(
                testing_support::micLagMs(tones, std::max(from + 500, micFrom), to - 200, micFrom, to));
        }
        const int guess = int(std::chrono::duration_cast<std::chrono::milliseconds>(started - origin).count());
        if (plan.lateBy.count() > 0) {
            result.systemBeforeMic =
                testing_support::systemPatternStartMs(tones, std::max(500, systemHeardMs), ms(bounds[0]) - 300, guess);
            result.systemAfterMic =
                testing_support::systemPatternStartMs(tones, ms(bounds[0]) + 500, ms(bounds[1]) - 100, guess);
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
// where it sat in the first, however many pauses came before, though the loopback's clock runs a
// little fast against the microphone's.
TEST_F(MicAlignmentTest, TheMicrophoneKeepsItsPlaceAcrossFiftyPauses) {
    const Alignment paused =
        record({std::chrono::milliseconds(0), 50, kAlignBytesPerSecond * 8 / 5, std::chrono::milliseconds(300), 20});
    ASSERT_EQ(paused.segments.size(), 51u);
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
// it; or the program stops reading both while the sources go on: after the stall it sits where
// it sat before.
TEST_F(MicAlignmentTest, AfterAStallTheMicrophoneSitsWhereItSatBefore) {
    struct Case {
        const char* name;
        std::chrono::milliseconds stall;
        bool loses, program;
    } cases[] = {{"0.5 s, then its backlog", std::chrono::milliseconds(500), false, false},
                 {"1 s, then its backlog", std::chrono::milliseconds(1000), false, false},
                 {"1 s, its samples lost", std::chrono::milliseconds(1000), true, false},
                 {"0.5 s of the program", std::chrono::milliseconds(500), false, true},
                 {"1 s of the program", std::chrono::milliseconds(1000), false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Alignment stalled =
            record({std::chrono::milliseconds(0), 0, 4 * kAlignBytesPerSecond, {}, 20, c.stall, c.loses, c.program});
        ASSERT_EQ(stalled.segments.size(), 2u);
        std::cout << "microphone after system audio, stall of " << c.name << ": before " << text(stalled.segments[0])
                  << ", after " << text(stalled.segments[1]) << std::endl;
        ASSERT_TRUE(stalled.segments[0] && stalled.segments[1]);
        EXPECT_NEAR(*stalled.segments[1], *stalled.segments[0], 10);
    }
}

// A microphone that hands on a quarter or half a second at a time loses nothing of a steady tone
// and sits where one that hands on 20 ms sits.
TEST_F(MicAlignmentTest, AMicrophoneDeliveringLargeBlocksLosesNothingAndKeepsItsPlace) {
    std::optional<int> small;
    for (int blockMs : {20, 250, 500}) {
        SCOPED_TRACE(blockMs);
        const Alignment blocks =
            record({std::chrono::milliseconds(0), 0, 5 * kAlignBytesPerSecond, {}, blockMs, {}, false, false, true});
        ASSERT_EQ(blocks.segments.size(), 1u);
        std::cout << "microphone in blocks of " << blockMs << " ms: after system audio " << text(blocks.segments[0])
                  << ", present " << blocks.micPresent * 100 << " % (" << blocks.micCounts << ")" << std::endl;
        EXPECT_GE(blocks.micPresent, 0.999);
        ASSERT_TRUE(blocks.segments[0]);
        if (!small) small = blocks.segments[0];
        EXPECT_NEAR(*blocks.segments[0], *small, 10);
    }
}
