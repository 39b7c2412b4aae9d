#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "mixer_schedules.h"
#include "utils/audio_format.h"
#include "utils/audio_mixer.h"

using host::AudioMixer;
using namespace mixer_schedules;

TEST(AudioMixer, MixesTheKthMicSampleWithTheKPlus2560thSystemSample) {
    // Uneven, interleaved block sizes must not change which samples meet.
    for (size_t block : {size_t(1), size_t(160), size_t(441), size_t(640), size_t(1000)}) {
        SCOPED_TRACE(block);
        constexpr float step = 1e-5f;
        // Microphone silent: the output shows which system sample each output sample came from.
        SampleClock time;
        AudioMixer speakerOnly(true, time.clock());
        Collector a;
        attach(speakerOnly, a);
        // System audio silent: the output shows the microphone index.
        AudioMixer micOnly(true, time.clock());
        Collector b;
        attach(micOnly, b);
        const size_t total = 8000;
        for (size_t at = 0; at < total; at += block) {
            size_t n = std::min(block, total - at);
            time.samples = int64_t(at + n);  // both streams started together
            speakerOnly.feedSpeakerData(ramp(at, n, step));
            speakerOnly.feedMicData(std::vector<float>(n, 0.0f));
            micOnly.feedMicData(ramp(at, n, step));
            micOnly.feedSpeakerData(std::vector<float>(n, 0.0f));
        }
        auto fromSpeaker = a.all();
        auto fromMic = b.all();
        // The first 2,560 system samples meet no microphone sample and pass through alone.
        const size_t lead = AudioMixer::kSpeakerDelaySamples;
        ASSERT_EQ(fromSpeaker.size(), lead + (total - lead) / 640 * 640);
        ASSERT_EQ(fromMic.size(), fromSpeaker.size());
        for (size_t k = 0; k < lead; ++k) {
            ASSERT_FLOAT_EQ(fromSpeaker[k], float(k) * step) << k;
            ASSERT_EQ(fromMic[k], 0.0f) << k;
        }
        for (size_t k = lead; k < fromSpeaker.size(); ++k) {
            ASSERT_FLOAT_EQ(fromSpeaker[k], 0.4f * float(k) * step) << k;
            ASSERT_FLOAT_EQ(fromMic[k], 0.6f * float(k - lead) * step) << k;
        }
    }
}

TEST(AudioMixer, PutsOutChunksWhenBothSidesHaveEnoughOrTheMicrophoneIsAChunkLate) {
    // The system audio waits one chunk past its own for the microphone; beyond that, chunks go
    // out with silence for the missing microphone samples.
    struct Case {
        size_t mic, speaker, chunks;
    } cases[] = {{640, 3199, 0},    {640, 3200, 1},   {640, 4479, 1}, {640, 4480, 2},
                 {1280, 10000, 10}, {639, 10000, 10}, {640, 2000, 0}, {0, 3839, 0}};
    for (const Case& c : cases) {
        // Both streams started together; each block arrives as its last sample is captured.
        SampleClock time;
        AudioMixer mixer(true, time.clock());
        Collector out;
        attach(mixer, out);
        time.samples = int64_t(c.mic);
        mixer.feedMicData(std::vector<float>(c.mic, 0.1f));
        time.samples = int64_t(c.speaker);
        mixer.feedSpeakerData(std::vector<float>(c.speaker, 0.1f));
        size_t alone = std::min(c.speaker, AudioMixer::kSpeakerDelaySamples);
        auto all = out.all();
        EXPECT_EQ(all.size(), alone + c.chunks * 640) << c.mic << "/" << c.speaker;
        for (size_t b = 1; b < out.blocks.size(); ++b) EXPECT_EQ(out.blocks[b].size(), 640u);
        // Mixed with the microphone (0.6 * 0.1 + 0.4 * 0.1) or with silence (0.4 * 0.1).
        size_t withMic = 0;
        for (size_t i = alone; i < all.size(); ++i) {
            EXPECT_TRUE(all[i] == AudioMixer::mixSample(0.1f, 0.1f) || all[i] == AudioMixer::mixSample(0.0f, 0.1f));
            if (all[i] == AudioMixer::mixSample(0.1f, 0.1f)) ++withMic;
        }
        EXPECT_EQ(withMic, std::min(c.mic, c.chunks * 640)) << c.mic << "/" << c.speaker;
    }
}

TEST(AudioMixer, MixSampleWeightsAndLimits) {
    struct Case {
        float mic, speaker, out;
    } cases[] = {
        {1.0f, 1.0f, 1.0f}, {0.5f, -0.5f, 0.5f * 0.6f - 0.5f * 0.4f}, {2.0f, 2.0f, 1.0f}, {-2.0f, -2.0f, -1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(AudioMixer::mixSample(c.mic, c.speaker), c.out);
    EXPECT_NEAR(AudioMixer::mixSample(0.5f, -0.5f), 0.1f, 1e-7f);
}

TEST(AudioMixer, WithoutMicrophoneSystemAudioPassesUnchangedAndMicVanishes) {
    AudioMixer mixer(false);
    Collector out;
    attach(mixer, out);
    std::vector<float> block = ramp(0, 123, 0.001f);
    mixer.feedMicData(std::vector<float>(5000, 0.9f));
    mixer.feedSpeakerData(block);
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0], block);
}

TEST(AudioMixer, SwitchingOffPutsOutWhatIsPendingAndLeavesNothingStale) {
    SampleClock time;
    AudioMixer mixer(true, time.clock());
    Collector out;
    attach(mixer, out);
    // 5,000 "old" system samples and enough microphone from the same start: 2,560 alone, 3 chunks
    // mixed, 520 pending.
    time.samples = 2000;
    mixer.feedMicData(std::vector<float>(2000, 0.0f));
    time.samples = 5000;
    mixer.feedSpeakerData(std::vector<float>(5000, 0.5f));
    ASSERT_EQ(out.all().size(), 2560u + 1920u);
    mixer.switchMicEnable(false);
    // The pending system audio comes out at once, unmixed.
    auto afterOff = out.all();
    ASSERT_EQ(afterOff.size(), 5000u);
    EXPECT_FLOAT_EQ(afterOff.back(), 0.5f);
    time.samples = 5100;
    mixer.feedSpeakerData(std::vector<float>(100, 0.25f));
    EXPECT_FLOAT_EQ(out.all().back(), 0.25f);

    // Back on: only fresh samples are mixed, after the new period's leading system audio (both
    // streams from the same moment on).
    out.blocks.clear();
    mixer.switchMicEnable(true);
    time.samples = 5100 + 1280;
    mixer.feedMicData(std::vector<float>(1280, 0.0f));
    time.samples = 5100 + 4000;
    mixer.feedSpeakerData(std::vector<float>(4000, 0.1f));
    auto afterOn = out.all();
    ASSERT_EQ(afterOn.size(), 2560u + 1280u);
    for (size_t i = 0; i < afterOn.size(); ++i) ASSERT_FLOAT_EQ(afterOn[i], i < 2560 ? 0.1f : 0.4f * 0.1f) << i;
}

TEST(AudioMixer, AToneKeepsItsPhaseAndLengthThroughMicrophoneSwitches) {
    // 16 kHz system audio of a 441 Hz tone, the microphone silent: every output sample must be the
    // tone's own sample at that position, whole or at the mixing weight, and nothing may be left
    // out or put out twice.
    auto tone = [](size_t n) { return float(0.8 * std::sin(2 * M_PI * 441.0 * double(n) / 16000.0)); };
    struct Case {
        const char* name;
        bool startsWithMic;
        std::vector<size_t> switchAt;  // sample positions where the microphone flips
        size_t block;
    } cases[] = {
        {"on/off/on/off", false, {8000, 24000, 26000, 40000}, 371},
        {"with the microphone from the start", true, {8000, 9000, 30000}, 441},
        {"switches shorter than the delay", false, {1000, 2500, 3000, 3100, 6000, 20000}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t total = 48000;
        SampleClock time;
        AudioMixer mixer(c.startsWithMic, time.clock());
        Collector out;
        attach(mixer, out);
        bool mic = c.startsWithMic;
        size_t nextSwitch = 0, mixedSamples = 0;
        for (size_t at = 0; at < total;) {
            if (nextSwitch < c.switchAt.size() && at == c.switchAt[nextSwitch]) {
                mic = !mic;
                mixer.switchMicEnable(mic);
                ++nextSwitch;
            }
            size_t end = std::min(total, at + c.block);
            if (nextSwitch < c.switchAt.size()) end = std::min(end, c.switchAt[nextSwitch]);
            std::vector<float> block;
            for (size_t n = at; n < end; ++n) block.push_back(tone(n));
            time.samples = int64_t(end);
            mixer.feedSpeakerData(block);
            mixer.feedMicData(std::vector<float>(block.size(), 0.0f));
            at = end;
        }
        if (mic) mixer.switchMicEnable(false);  // the end of a recording puts out what is pending

        auto all = out.all();
        ASSERT_EQ(all.size(), total);
        for (size_t n = 0; n < total; ++n) {
            float expected = tone(n);
            bool whole = all[n] == expected;
            if (!whole) ASSERT_FLOAT_EQ(all[n], AudioMixer::mixSample(0.0f, expected)) << n;
            if (!whole) ++mixedSamples;
        }
        EXPECT_GT(mixedSamples, 0u);
    }
}

TEST(AudioMixer, ALateOrStalledMicrophoneNeverHoldsBackOrLosesSystemAudio) {
    const LateMicCase cases[] = {
        {"starts 2 s late", 160, 441, 32000},
        {"starts 2 s late, large blocks", 371, 1024, 32000},
        {"on time", 160, 441, 0},
        {"stalls 1 s mid-way", 160, 441, 0, 30000, 16000, false},
        {"a late burst of 250 ms", 160, 441, 0, 30000, 4000, true},
    };
    for (const LateMicCase& c : cases) {
        SCOPED_TRACE(c.name);
        LateMicRun run = runLateMic(c);
        // Every system sample, in order, once: alone or mixed.
        ASSERT_EQ(run.speakerOut.size(), c.total);
        for (size_t p = 0; p < c.total; ++p) {
            float s = float(p) * kSpeakerStep;
            ASSERT_TRUE(run.speakerOut[p] == s || run.speakerOut[p] == AudioMixer::mixSample(0.0f, s)) << p;
        }
        // Nothing waits for the microphone longer than one chunk past its own once its small blocks
        // come; before it has been heard from, at most as long as for blocks of 500 ms.
        const size_t wait = c.micStart > 0 ? AudioMixer::kMaxMicWaitSamples : AudioMixer::kMicWaitSamples;
        EXPECT_LE(run.worstLag, AudioMixer::kChunkSize + wait + c.speakerBlock);

        // The microphone's samples come out in order, each at most once.
        std::vector<float> micSeen;
        for (float v : run.micOut)
            if (v != 0.0f) micSeen.push_back(v);
        std::vector<float> expected;
        for (size_t j : run.micDelivered) expected.push_back(AudioMixer::mixSample(micValue(j), 0.0f));
        size_t at = 0;
        for (float v : micSeen) {
            while (at < expected.size() && expected[at] != v) ++at;
            ASSERT_LT(at, expected.size()) << "a microphone sample out of order or repeated";
            ++at;
        }
        // Only samples of a late burst are dropped, and then no more than came late; the last
        // delivered (the shift, up to two chunks and a block) may still wait in the mixer at the end.
        const size_t waiting = AudioMixer::kSpeakerDelaySamples + 2 * AudioMixer::kChunkSize + c.micBlock;
        size_t lost = run.micDelivered.size() - micSeen.size();
        if (c.gapDelivered) {
            EXPECT_GT(run.counts.droppedSamples, 0u);
            EXPECT_LE(run.counts.droppedSamples, c.gapLength);
            EXPECT_LE(lost, run.counts.droppedSamples + waiting);
        } else {
            EXPECT_EQ(run.counts.droppedSamples, 0u);
            EXPECT_LE(lost, waiting);
        }
        if (c.micStart == 0 && c.gapLength == 0) EXPECT_EQ(run.counts.silenceSamples, 0u);
        if (c.micStart > 0) EXPECT_GE(run.counts.silenceSamples, c.micStart - waiting);
    }
}

TEST(AudioMixer, MicrophoneSamplesKeepTheirPlaceAcrossALateBurst) {
    // The microphone's k-th sample meets the (k + 2,560)-th system sample; a burst that arrives
    // too late leaves silence in its place, and what follows it is where it always was.
    LateMicRun run = runLateMic({"a late burst", 160, 441, 0, 30000, 4000, true});
    size_t mixed = 0, silent = 0;
    for (size_t p = AudioMixer::kSpeakerDelaySamples; p + 4000 < run.micOut.size(); ++p) {
        if (run.micOut[p] == 0.0f) {
            ++silent;
            continue;
        }
        ASSERT_EQ(run.micOut[p], AudioMixer::mixSample(micValue(p - AudioMixer::kSpeakerDelaySamples), 0.0f)) << p;
        ++mixed;
    }
    EXPECT_GT(mixed, 60000u);
    // The only silence is where the late samples belonged.
    EXPECT_GT(silent, 0u);
    EXPECT_EQ(silent, run.counts.droppedSamples);
}

TEST(AudioMixer, AMicrophoneSampleMeetsTheSystemSampleOfTheMomentItWasCaptured) {
    // Whichever stream starts first and however late the microphone comes, its sample captured at
    // a moment meets the system sample captured at that moment, 2,560 samples on: where an
    // on-time microphone's sits.
    const LateMicCase cases[] = {
        {"on time", 160, 441, 0},
        {"the microphone starts 60 ms before the system audio", 371, 441, 0, 0, 0, false, 960},
        {"the microphone starts 60 ms after the system audio", 371, 441, 960},
        {"the microphone starts 2 s late", 160, 441, 32000},
        {"the microphone starts 2 s late, large blocks", 371, 1024, 32000},
        {"the microphone stalls 1 s and loses it", 160, 441, 0, 30000, 16000, false},
    };
    for (const LateMicCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LateMicRun run = runLateMic(c);
        size_t placed = 0, misplaced = 0;
        for (size_t p = AudioMixer::kSpeakerDelaySamples; p < run.micOut.size(); ++p) {
            if (run.micOut[p] == 0.0f) continue;  // silence: no microphone sample there
            // The system sample at p was captured at speakerStart + p.
            const int64_t number = run.micNumberAt[c.speakerStart + p - AudioMixer::kSpeakerDelaySamples];
            if (number >= 0 && run.micOut[p] == AudioMixer::mixSample(micValue(size_t(number)), 0.0f))
                ++placed;
            else
                ++misplaced;
        }
        EXPECT_EQ(misplaced, 0u);
        // All but the stretch the microphone missed and what waits in the mixer at the end.
        const size_t missed = c.micStart + c.gapLength + AudioMixer::kSpeakerDelaySamples + 2 * AudioMixer::kChunkSize;
        EXPECT_GE(placed, c.total - missed - c.micBlock);
    }
}

TEST(AudioMixer, AfterAStallTheMicrophoneReturnsToItsPlace) {
    // The microphone delivers nothing for a while as the system audio flows, then hands on its
    // backlog at once, 20 ms blocks back to back (a reader descheduled on a busy machine, a USB or
    // Bluetooth device's hiccup), or comes back without the stall's samples. Either way each of its
    // samples meets the system sample of its moment again, 2,560 samples on, within 10 ms: the
    // samples whose system audio went out meanwhile are dropped, not shifted.
    constexpr size_t kSecond = 16000, kStallAt = 5 * kSecond;
    struct Case {
        const char* name;
        size_t stall;
        bool delivered;
        bool inBlocks = true;  // false: the backlog in one block
    } cases[] = {
        {"0.2 s, then its backlog", kSecond / 5, true},  {"0.5 s, then its backlog", kSecond / 2, true},
        {"1 s, then its backlog", kSecond, true},        {"2 s, then its backlog", 2 * kSecond, true},
        {"5 s, then its backlog", 5 * kSecond, true},    {"1 s, then its backlog in one block", kSecond, true, false},
        {"0.5 s, its samples lost", kSecond / 2, false}, {"2 s, its samples lost", 2 * kSecond, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateMicCase plan{c.name, 320, 320, 0, kStallAt, c.stall, c.delivered};
        plan.total = kStallAt + c.stall + 5 * kSecond;
        plan.burstInBlocks = c.inBlocks;
        const LateMicRun run = runLateMic(plan);
        size_t misplaced = 0, placedAfter = 0;
        for (size_t p = AudioMixer::kSpeakerDelaySamples; p < run.micOut.size(); ++p) {
            if (run.micOut[p] == 0.0f) continue;
            // The system sample at p was captured at p; the microphone's, where its number was.
            const size_t moment = p - AudioMixer::kSpeakerDelaySamples;
            bool near = false;
            for (int64_t d = -160; d <= 160 && !near; ++d) {
                const int64_t t = int64_t(moment) + d;
                if (t < 0 || t >= int64_t(run.micNumberAt.size()) || run.micNumberAt[size_t(t)] < 0) continue;
                if (run.micOut[p] == AudioMixer::mixSample(micValue(size_t(run.micNumberAt[size_t(t)])), 0.0f))
                    near = true;
            }
            if (!near) {
                ++misplaced;
                continue;
            }
            if (moment >= kStallAt + c.stall) ++placedAfter;
        }
        EXPECT_EQ(misplaced, 0u) << "samples further than 10 ms from their place";
        // The microphone is back for all of the 5 s after the stall but what waits at the end.
        EXPECT_GE(placedAfter, 5 * kSecond - AudioMixer::kSpeakerDelaySamples - 4 * AudioMixer::kChunkSize);
        // The samples of the stall whose moment went out as silence are dropped.
        EXPECT_LE(run.counts.droppedSamples, c.delivered ? c.stall : 0u);
    }
}

TEST(AudioMixer, AfterTheProgramStopsReadingBothCapturesTheMicrophoneKeepsItsPlace) {
    // The thread that reads both captures stalls while the devices go on, then hands on both
    // backlogs, one stream's just before the other's, at once or at a few times their pace, maybe
    // descheduled half-way: the microphone may run a second and more ahead of the system audio for
    // a moment, or have its timeline cut in the middle of the burst, yet each of its samples meets
    // the system sample of its moment as before.
    constexpr size_t kSecond = 16000, kStallAt = 5 * kSecond, kTotal = 12 * kSecond;
    struct Case {
        const char* name;
        size_t stall;
        size_t micAfterSpeaker, speakerAfterMic;  // how much later one backlog comes than the other
        size_t pace = 0;                          // how many times faster than captured (0: at once)
        size_t halfWayBreak = 0;                  // how long the reader is away half-way through
    } cases[] = {
        {"1 s, the microphone's backlog 20 ms first", kSecond, 0, 320},
        {"1 s, the microphone's backlog 200 ms first", kSecond, 0, 3200},
        {"2 s, the microphone's backlog 20 ms first", 2 * kSecond, 0, 320},
        {"1 s, the system audio's backlog 20 ms first", kSecond, 320, 0},
        {"1.5 s read at 4 times its pace, the system audio's 5 ms first", 3 * kSecond / 2, 80, 0, 4},
        {"1 s read at 4 times its pace with a break of 250 ms", kSecond, 80, 0, 4, kSecond / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t lastArrival[2] = {0, 0};
        const ScheduledRun run = runScheduled(kTotal, [&](bool mic, size_t capturedUpTo, size_t k) {
            size_t arrival = capturedUpTo + blockLateness(mic, k);
            if (arrival >= kStallAt && arrival < kStallAt + c.stall) {
                arrival = kStallAt + c.stall + (mic ? c.micAfterSpeaker : c.speakerAfterMic);
                if (c.pace > 0) arrival += (std::max(capturedUpTo, kStallAt) - kStallAt) / c.pace;
                if (capturedUpTo > kStallAt + c.stall / 2) arrival += c.halfWayBreak;
            }
            // Each stream's blocks come in order: what was captured after the stall follows its backlog.
            return lastArrival[mic] = std::max(lastArrival[mic], arrival);
        });
        ASSERT_EQ(run.speakerOut, run.speakerTimes.size());
        const double before = medianMicLate(run.micOut, run.speakerTimes, kSecond, kStallAt);
        const double after =
            medianMicLate(run.micOut, run.speakerTimes, kStallAt + c.stall + 2 * kSecond, kTotal, before);
        EXPECT_NEAR(after, before, 160.0);
    }
}

TEST(AudioMixer, AMicrophoneRunningAheadOfStalledSystemAudioIsBounded) {
    // The system audio stops for 4 s while the microphone goes on: the microphone does not pile up
    // behind it for longer than its bound and the time it waits for the system audio.
    constexpr size_t kSecond = 16000, kStallAt = 5 * kSecond, kStall = 4 * kSecond;
    SampleClock time;
    AudioMixer mixer(true, time.clock());
    for (size_t now = 320; now <= kStallAt + kStall; now += 320) {
        time.samples = int64_t(now);
        if (now <= kStallAt) mixer.feedSpeakerData(std::vector<float>(320, 0.1f));
        mixer.feedMicData(std::vector<float>(320, 0.2f));
    }
    const size_t held = AudioMixer::kChunkSize + AudioMixer::kMaxBacklogSamples + kSecond;
    EXPECT_GE(mixer.micCounts().droppedSamples + held, kStall);
}

TEST(AudioMixer, AMicrophoneDeliveringLargeBlocksLosesNothingAndKeepsItsPlace) {
    // A microphone that hands on 200 to 500 ms at a time, each block once its last sample is
    // captured: the system audio waits for it (no longer than its blocks need) instead of going
    // out with silence, so every microphone sample is mixed, each with the system sample of its
    // moment, 2,560 samples on. (One that starts late is waited for only so long before it has
    // been heard from: of its first block, what belongs with system audio gone out is dropped.)
    const LateMicCase cases[] = {
        {"20 ms blocks", 160, 320, 0},
        {"200 ms blocks", 160, 3200, 0},
        {"250 ms blocks", 160, 4000, 0},
        {"500 ms blocks", 160, 8000, 0},
        {"500 ms blocks, the first 2 s late", 160, 8000, 32000},
        // Handed on in pieces of 4,096 bytes of a 48 kHz 16-bit device, one after another.
        {"250 ms blocks in pieces", 160, 4000, 0, 0, 0, false, 0, 16000 * 5, false, 683},
        {"500 ms blocks in pieces", 160, 8000, 0, 0, 0, false, 0, 16000 * 5, false, 683},
    };
    for (const LateMicCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LateMicRun run = runLateMic(c);
        // Every system sample, in order, once.
        ASSERT_EQ(run.speakerOut.size(), c.total);
        for (size_t p = 0; p < c.total; ++p) {
            const float s = float(p) * kSpeakerStep;
            ASSERT_TRUE(run.speakerOut[p] == s || run.speakerOut[p] == AudioMixer::mixSample(0.0f, s)) << p;
        }
        EXPECT_LE(run.counts.droppedSamples, c.micStart > 0 ? c.micBlock : 0u);
        size_t placed = 0, misplaced = 0;
        for (size_t p = AudioMixer::kSpeakerDelaySamples; p < run.micOut.size(); ++p) {
            if (run.micOut[p] == 0.0f) continue;
            const int64_t number = run.micNumberAt[p - AudioMixer::kSpeakerDelaySamples];
            if (number >= 0 && run.micOut[p] == AudioMixer::mixSample(micValue(size_t(number)), 0.0f))
                ++placed;
            else
                ++misplaced;
        }
        EXPECT_EQ(misplaced, 0u);
        // All but what waits in the mixer at the end (a block, the shift and two chunks).
        EXPECT_GE(placed + run.counts.droppedSamples + c.micStart + c.micBlock + AudioMixer::kSpeakerDelaySamples +
                      2 * AudioMixer::kChunkSize,
                  c.total);
        // The system audio waits no longer than the largest blocks of 500 ms need.
        EXPECT_LE(run.worstLag, AudioMixer::kChunkSize + AudioMixer::kMaxMicWaitSamples + c.speakerBlock);
        if (c.micBlock <= AudioMixer::kChunkSize)
            EXPECT_LE(run.worstLag, AudioMixer::kChunkSize + AudioMixer::kMicWaitSamples + c.speakerBlock);
    }
}

TEST(AudioMixer, AMicrophoneDelayedOnItsWayStaysInTheRecording) {
    // From one moment on the microphone's blocks reach the mixer a fixed time later than before
    // (queued on their way; none lost). Up to half a second the system audio waits for them, and
    // the microphone keeps its place; later than that, it is placed by the clocks again, as late
    // as it comes, rather than dropped for the rest of the recording.
    struct Case {
        const char* name;
        size_t delay;
        bool keepsItsPlace;
    } cases[] = {{"300 ms", 4800, true}, {"1 s", 16000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr size_t kDelayedFrom = 5 * 16000, kTotal = 14 * 16000;
        const ScheduledRun run = runScheduled(kTotal, [&](bool mic, size_t capturedUpTo, size_t k) {
            return capturedUpTo + blockLateness(mic, k) + (mic && capturedUpTo >= kDelayedFrom ? c.delay : 0);
        });
        ASSERT_EQ(run.speakerOut, run.speakerTimes.size());
        // The microphone is in the last 4 s but for what waits in the mixer at the end.
        const size_t from = kTotal - 4 * 16000;
        size_t heard = 0;
        for (size_t p = from; p < run.micOut.size(); ++p) heard += run.micOut[p] != 0.0f ? 1 : 0;
        EXPECT_GE(heard + c.delay + AudioMixer::kSpeakerDelaySamples + 4 * AudioMixer::kChunkSize, 4 * 16000u);
        const double before = medianMicLate(run.micOut, run.speakerTimes, 16000, kDelayedFrom);
        const double expected = c.keepsItsPlace ? before : before + double(c.delay);
        EXPECT_NEAR(medianMicLate(run.micOut, run.speakerTimes, from, kTotal, expected), expected, 160.0);
    }
}

TEST(AudioMixer, AfterEveryPauseTheMicrophoneMeetsTheSystemAudioOfItsMoment) {
    // The pauses cut the microphone's periods at different points, so the two streams lose
    // different stretches at every pause: counted on, the microphone would move each time.
    const PausedCase cases[] = {
        {"20 ms periods", {{0, 8000}, {12100, 20030}, {25050, 33000}, {37777, 46000}, {50001, 60000}}, 93, 320},
        {"64 ms periods, large system blocks", {{0, 9000}, {9700, 18500}, {21111, 30000}, {30500, 41000}}, 441, 1024},
        {"a pause before the first mix", {{0, 1500}, {4000, 12000}, {15000, 24000}}, 160, 320},
        {"the microphone's first 130 ms after each resume in a late burst",
         {{0, 8000}, {12100, 20030}, {25050, 33000}, {37777, 46000}},
         93,
         320,
         2080},
        {"the microphone hands on 200 ms from the pause at each resume",
         {{0, 8000}, {12100, 20030}, {25050, 33000}, {37777, 46000}},
         93,
         320,
         0,
         0,
         3200},
        {"64 ms periods, 200 ms from the pause and the next 128 ms late at each resume",
         {{0, 9000}, {9700, 18500}, {21111, 30000}, {30500, 41000}},
         441,
         1024,
         2048,
         0,
         3200},
    };
    for (const PausedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PausedRun run = runPaused(c);
        // Every system sample, in order, once: alone or mixed.
        ASSERT_EQ(run.speakerOut.size(), run.speakerTimes.size());
        for (size_t p = 0; p < run.speakerOut.size(); ++p) {
            const float s = float(run.speakerTimes[p]) * kSpeakerStep;
            ASSERT_TRUE(run.speakerOut[p] == s || run.speakerOut[p] == AudioMixer::mixSample(0.0f, s)) << p;
        }
        // Each microphone sample sits 2,560 samples after the system sample of its moment.
        size_t placed = 0, misplaced = 0;
        for (size_t p = AudioMixer::kSpeakerDelaySamples; p < run.micOut.size(); ++p) {
            if (run.micOut[p] == 0.0f) continue;
            const size_t moment = size_t(run.speakerTimes[p - AudioMixer::kSpeakerDelaySamples]);
            if (run.micOut[p] == AudioMixer::mixSample(micValue(moment), 0.0f))
                ++placed;
            else
                ++misplaced;
        }
        EXPECT_EQ(misplaced, 0u);
        // All but the periods each pause cuts (before it, and what the resume brings from it) and
        // what waits in the mixer at the end.
        const size_t missed =
            c.stretches.size() * (2 * c.micPeriod + c.micLateAfterResume) + 2 * AudioMixer::kChunkSize;
        EXPECT_GE(placed + missed, run.speakerTimes.size() - AudioMixer::kSpeakerDelaySamples);
    }
}

TEST(AudioMixer, AcrossFiftyPausesTheMicrophoneCarriesOnWhereItWasThoughTheClocksDiffer) {
    // The two devices' clocks run at different rates, so counted within a stretch the
    // microphone slowly parts from the system sample of its moment (0.8 ms over a stretch of 4 s
    // at 200 ppm). At every pause it carries on where it was; placed by the clocks again, it would
    // jump back by all that the stretch gathered.
    struct Case {
        const char* name;
        double speakerFast;
    } cases[] = {{"system audio 200 ppm fast", 200e-6}, {"system audio 150 ppm slow", -150e-6}};
    std::vector<std::pair<size_t, size_t>> stretches;
    for (size_t k = 0, at = 0; k < 51; ++k) {
        const size_t length = 64000 + (k * 7919) % 3000;
        stretches.push_back({at, at + length});
        at += length + 4800 + (k * 104729) % 4000;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PausedRun run = runPaused({c.name, stretches, 93, 320, 0, c.speakerFast});
        ASSERT_EQ(run.speakerOut.size(), run.speakerTimes.size());
        const std::vector<double> jumps = micJumpsAtPauses(run, stretches, c.speakerFast);
        double carried = 0;
        for (size_t k = 0; k < jumps.size(); ++k) {
            ASSERT_FALSE(std::isnan(jumps[k])) << "at pause " << k + 1;
            EXPECT_LE(std::abs(jumps[k]), 2.0) << "at pause " << k + 1;
            carried += jumps[k];
        }
        // After 50 pauses, within 3 ms of where counting alone would have put it.
        EXPECT_LE(std::abs(carried), 48.0);
    }
}

TEST(SampleConversion, FloatToInt16LimitsScalesAndTruncates) {
    struct Case {
        float in;
        int16_t out;
    } cases[] = {{1.0f, 32767},   {-1.0f, -32767}, {0.5f, 16383}, {-0.5f, -16383},   {2.0f, 32767},
                 {-2.0f, -32767}, {0.0f, 0},       {1e-9f, 0},    {std::nanf(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(host::floatToInt16(c.in), c.out) << c.in;
    EXPECT_FLOAT_EQ(host::int16ToFloat(-32768), -1.0f);
    EXPECT_FLOAT_EQ(host::int16ToFloat(16384), 0.5f);
}
