/*
 * Drives AudioFactory end to end by feeding float blocks to its mixer, then checks what reaches
 * the WAV file, the Opus record file and the PCM and Opus callbacks. Recording bundles a temporary
 * folder, a factory, and callbacks that collect every PCM block and every record. Its feed method
 * supplies a 16 kHz 1000 Hz tone in 371-sample blocks. The tests cover samples left over short of
 * a frame, the size and whole seconds in the stop result, a WAV file that cannot be created, and
 * microphone switching that must not change the recording's length.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "factory/audio_factory.h"
#include "utils/audio_format.h"
#include "utils/audio_mixer.h"

using host::AudioFactory;

namespace {

std::vector<uint8_t> readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

struct Recording {
    QTemporaryDir dir;
    QString wav = dir.filePath("a.wav"), opus = dir.filePath("a.opus");
    std::vector<uint8_t> pcm, records;
    size_t pcmBlocks = 0, recordCount = 0;
    // Declared after wav and opus, so both paths are set before the factory is built from them.
    AudioFactory factory{wav.toStdString(), opus.toStdString(), false, nullptr, nullptr};
    Recording() {
        factory.setPcmCallback([this](std::span<const uint8_t> b) {
            pcm.insert(pcm.end(), b.begin(), b.end());
            ++pcmBlocks;
        });
        factory.setOpusCallback([this](std::span<const uint8_t> r) {
            records.insert(records.end(), r.begin(), r.end());
            ++recordCount;
        });
    }
    // System audio as the capture delivers it: blocks of about 371 samples.
    void feed(size_t samples) {
        // Using sample index at+i keeps the tone's phase continuous across blocks, and the last
        // block may be shorter than 371.
        for (size_t at = 0; at < samples; at += 371) {
            size_t n = std::min<size_t>(371, samples - at);
            std::vector<float> block(n);
            for (size_t i = 0; i < n; ++i)
                block[i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(at + i) / 16000.0));
            factory.mixer().feedSpeakerData(block);
        }
    }
};

}  // namespace

TEST(AudioFactory, OneHundredMillisecondsGiveTwoRecordsAndKeepTheRestInTheWavOnly) {
    Recording r;
    r.feed(1600);
    host::StopResult result = r.factory.close();
    EXPECT_EQ(result.success, 0);
    // 100 ms is under one whole second, so duration reads 0.
    EXPECT_EQ(result.duration, 0);
    // 1600 samples are 3200 bytes behind the 44-byte WAV header. They fill two 640-sample Opus
    // frames with 320 samples left over, which reach the WAV and the PCM callback but no record.
    EXPECT_EQ(result.size, 44 + 3200);
    EXPECT_EQ(r.pcm.size(), 3200u);
    EXPECT_EQ(r.recordCount, 2u);
    EXPECT_EQ(readFile(r.opus), r.records);
    std::vector<uint8_t> wav = readFile(r.wav);
    ASSERT_EQ(wav.size(), 44u + 3200u);
    EXPECT_TRUE(std::equal(r.pcm.begin(), r.pcm.end(), wav.begin() + 44));
}

TEST(AudioFactory, LongRecordingStopResultCountsWholeSeconds) {
    Recording r;
    r.feed(16000 * 61 + 8000);  // 61.5 s
    host::StopResult result = r.factory.close();
    EXPECT_EQ(result.success, 0);
    // 984000 samples give 1968000 bytes. Duration is 61000 ms with the half second dropped, and
    // the record count is 1968000 / 1280 = 1537 by integer division.
    EXPECT_EQ(result.duration, 61000);
    EXPECT_EQ(result.size, 44 + 1968000);
    EXPECT_EQ(r.pcm.size(), 1968000u);
    EXPECT_EQ(r.recordCount, 1968000u / 1280);
    EXPECT_EQ(readFile(r.opus), r.records);
    // Nothing after the close reaches a callback.
    r.feed(3200);
    EXPECT_EQ(r.pcm.size(), 1968000u);
}

TEST(AudioFactory, AWavFileThatCannotBeCreatedStillReportsPcmAndOpus) {
    QTemporaryDir dir;
    // The WAV path lies in a folder that does not exist, so the file cannot be created.
    AudioFactory factory("/nonexistent-folder/a.wav", dir.filePath("a.opus").toStdString(), false, nullptr, nullptr);
    size_t pcm = 0, records = 0;
    factory.setPcmCallback([&](std::span<const uint8_t> b) { pcm += b.size(); });
    factory.setOpusCallback([&](std::span<const uint8_t>) { ++records; });
    factory.mixer().feedSpeakerData(std::vector<float>(1280, 0.1f));
    host::StopResult result = factory.close();
    EXPECT_EQ(result.success, -1);
    EXPECT_EQ(result.size, 0);
    // The 1280 samples still give 2560 PCM bytes and two Opus records, while the stop result
    // reports failure with size 0.
    EXPECT_EQ(pcm, 2560u);
    EXPECT_EQ(records, 2u);
}

TEST(AudioFactory, MicrophoneSwitchesLeaveTheRecordingAsLongAsTheSystemAudio) {
    Recording r;
    auto tone = [](size_t n) { return float(0.5 * std::sin(2 * M_PI * 1000.0 * double(n) / 16000.0)); };
    const size_t total = 16000 * 3;
    // On at 0.5 s, off at 1.25 s, on at 2 s, off at 2.75 s and on again from 2.8125 s to the end;
    // blocks as the captures deliver them.
    const std::vector<size_t> switches = {8000, 20000, 32000, 44000, 45000};
    bool mic = false;
    size_t next = 0;
    for (size_t at = 0; at < total;) {
        if (next < switches.size() && at == switches[next]) {
            mic = !mic;
            r.factory.switchMicEnable(mic);
            ++next;
        }
        // Each block ends after 371 samples, at the end of the data or at the next switch,
        // whichever comes first, so a switch always falls between blocks.
        size_t end = std::min({total, at + 371, next < switches.size() ? switches[next] : total});
        std::vector<float> block;
        for (size_t n = at; n < end; ++n) block.push_back(tone(n));
        r.factory.mixer().feedSpeakerData(block);
        // The microphone gets silence of the same length, so only the mixing weight can alter the
        // tone.
        r.factory.mixer().feedMicData(std::vector<float>(block.size(), 0.0f));
        at = end;
    }
    r.factory.close();
    std::vector<uint8_t> wav = readFile(r.wav);
    // The WAV holds all 48000 samples despite the five switches.
    ASSERT_EQ(wav.size(), 44 + total * 2);
    for (size_t n = 0; n < total; ++n) {
        int16_t s;
        std::memcpy(&s, &wav[44 + 2 * n], 2);
        // The tone's own sample at this position, whole or at the mixing weight.
        int16_t whole = host::floatToInt16(tone(n));
        int16_t mixed = host::floatToInt16(host::AudioMixer::mixSample(0, tone(n)));
        // Each sample must be the tone either as is or mixed with silence, and any other value
        // fails the test.
        ASSERT_TRUE(s == whole || s == mixed) << n << ": " << s;
    }
}
