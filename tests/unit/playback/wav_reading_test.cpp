// Reading WAV files as the recorder's and other programs leave them: every PCM width and 32-bit
// floats, mono and stereo, the extensible header; a recording cut short and a header with a
// placeholder length give what the file holds; headers that make no sense are refused with a reason.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>

#include "pages/detail_transcribe/wav_probe.h"
#include "pages/detail_transcribe/wav_samples.h"

using app::WavFormat;
using app::WavProbe;
using app::WavSamples;

namespace {

// Describes a WAV header for wav() to turn into bytes; the defaults make 16-bit mono PCM at 16
// kHz, and each unset optional is filled in from the other fields.
struct Header {
    quint16 tag = 1;
    quint16 channels = 1;
    quint32 rate = 16000;
    quint16 bits = 16;
    std::optional<quint16> blockAlign;  // bits / 8 * channels unless set
    std::optional<quint32> dataLength;  // the samples' length unless set
    QByteArray before;                  // chunks between the format and the data
    bool extensible = false;            // the format as WAVE_FORMAT_EXTENSIBLE with `tag` inside
    // Honoured only for a plain format chunk, which wav() cuts to min(formatLength, 16) bytes: 12
    // keeps the tag, channels, rate and byte rate but drops the block align and bit width.
    quint32 formatLength = 16;
};

// Writes the value in little-endian order, the byte order RIFF uses.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Builds a whole RIFF file: the format chunk, any chunks in `before`, then the data chunk. The
// RIFF size counts everything after its own field, "WAVE" included.
QByteArray wav(const Header& h, const QByteArray& samples) {
    // For 16-bit stereo this gives 2 * 2 = 4 bytes per frame. For 12-bit it would give 1, so the
    // 12-bit case sets the align itself. The byte rate that follows is rate * align.
    const quint16 align = h.blockAlign.value_or(quint16(h.bits / 8 * h.channels));
    QByteArray fmt = le16(h.extensible ? 0xFFFE : h.tag) + le16(h.channels) + le32(h.rate) + le32(h.rate * align) +
                     le16(align) + le16(h.bits);
    // The extensible layout: a 22-byte extension holding the valid bit width, a zero channel mask
    // and a 16-byte sub-format. The sub-format's first two bytes carry the real tag, so the reader
    // must look past 0xFFFE to find the encoding.
    if (h.extensible) {
        fmt += le16(22) + le16(h.bits) + le32(0) + le16(h.tag) + QByteArray(14, '\x01');
    } else {
        fmt = fmt.left(int(std::min<quint32>(h.formatLength, 16)));
    }
    // The data length can claim more or less than `samples` holds, so a test can describe a
    // truncated or placeholder file. No pad byte is added after odd data.
    QByteArray body = "WAVE" + QByteArray("fmt ") + le32(quint32(fmt.size())) + fmt + h.before + "data" +
                      le32(h.dataLength.value_or(quint32(samples.size()))) + samples;
    return "RIFF" + le32(quint32(body.size())) + body;
}

// The cast through qint16 turns a negative value into its two's-complement bits, so -32768 is
// written as the bytes 00 80.
QByteArray int16s(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values) b += le16(quint16(qint16(v)));
    return b;
}

// Each write goes to a new numbered file in a temporary folder that is removed with the fixture.
class WavReading : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes) {
        const QString path = folder.filePath(QString("f%1.wav").arg(++files));
        QFile f(path);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir folder;
    int files = 0;
};

// Each encoding holds -1.0 and 0.5. For 8-bit, 0x00 maps to -1 and 0xC0 (192) to (192 - 128) / 128
// = 0.5. For 24-bit, 0x800000 maps to -1 and 0x400000 to 0.5.
TEST_F(WavReading, EveryEncodingReadsAsTheSameFloats) {
    // Two frames: full scale down, then a half up, in each encoding.
    QByteArray float32(8, '\0');
    qToLittleEndian(-1.0f, float32.data());
    qToLittleEndian(0.5f, float32.data() + 4);
    const struct {
        const char* name;
        Header header;
        QByteArray samples;
        WavFormat::Encoding encoding;
    } cases[] = {
        {"8-bit", {.bits = 8}, QByteArray("\x00\xC0", 2), WavFormat::Encoding::Unsigned8},
        {"16-bit", {}, int16s({-32768, 16384}), WavFormat::Encoding::Signed16},
        {"24-bit", {.bits = 24}, QByteArray("\x00\x00\x80\x00\x00\x40", 6), WavFormat::Encoding::Signed24},
        {"32-bit", {.bits = 32}, QByteArray("\x00\x00\x00\x80\x00\x00\x00\x40", 8), WavFormat::Encoding::Signed32},
        {"float", {.tag = 3, .bits = 32}, float32, WavFormat::Encoding::Float32},
        {"extensible 16-bit", {.extensible = true}, int16s({-32768, 16384}), WavFormat::Encoding::Signed16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(wav(c.header, c.samples));
        QString problem;
        const auto format = WavProbe::read(path, &problem);
        ASSERT_TRUE(format) << problem.toStdString();
        EXPECT_EQ(format->encoding, c.encoding);
        EXPECT_EQ(format->frames, 2);
        EXPECT_EQ(format->sampleRate, 16000);
        WavSamples samples;
        ASSERT_TRUE(samples.open(path, *format));
        // Filled with 9 so that a slot the reader leaves unwritten shows up.
        float out[4] = {9, 9, 9, 9};
        // One frame before the start and one after the end read as silence.
        EXPECT_TRUE(samples.read(-1, 4, out));
        EXPECT_FLOAT_EQ(out[0], 0.0f);
        EXPECT_FLOAT_EQ(out[1], -1.0f);
        EXPECT_FLOAT_EQ(out[2], 0.5f);
        EXPECT_FLOAT_EQ(out[3], 0.0f);
    }
}

TEST_F(WavReading, StereoFramesStayTogether) {
    // Six samples make three frames of two channels each. Reading frames 1 and 2 gives 200, -200,
    // 300, -300, interleaved.
    const QString path = write(wav({.channels = 2}, int16s({100, -100, 200, -200, 300, -300})));
    const auto format = WavProbe::read(path);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->channels, 2);
    EXPECT_EQ(format->frames, 3);
    WavSamples samples;
    ASSERT_TRUE(samples.open(path, *format));
    float out[4];
    EXPECT_TRUE(samples.read(1, 2, out));
    EXPECT_FLOAT_EQ(out[0], 200 / 32768.0f);
    EXPECT_FLOAT_EQ(out[1], -200 / 32768.0f);
    EXPECT_FLOAT_EQ(out[3], -300 / 32768.0f);
}

// Ten 16-bit mono samples make 20 bytes. A claimed 200 bytes (100 frames) or a placeholder is
// clamped to the 10 frames present, and a stray odd byte is no frame. The LIST chunk of length 3
// is followed by a pad byte the reader must skip. Cutting the file at 36 bytes (12 for RIFF, 8 +
// 16 for the format chunk) ends it before any data chunk.
TEST_F(WavReading, WhatADamagedFileHoldsIsWhatItHas) {
    const QByteArray ten = int16s({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 frames;
        qint64 firstSample;  // of the frames read, as the 16-bit value
    } cases[] = {
        {"cut short: the data claims 100 frames", wav({.dataLength = 200}, ten), 10, 1},
        {"a placeholder length", wav({.dataLength = 0xFFFFFFF0}, ten), 10, 1},
        {"cut inside a frame", wav({.dataLength = 200}, ten + "\x07"), 10, 1},
        {"an odd chunk before the data, padded", wav({.before = "LIST" + le32(3) + QByteArray("abc\0", 4)}, ten), 10,
         1},
        {"a data chunk of length 0", wav({.dataLength = 0}, {}), 0, 0},
        {"no data chunk", wav({}, {}).left(36), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.bytes);
        QString problem;
        const auto format = WavProbe::read(path, &problem);
        ASSERT_TRUE(format) << problem.toStdString();
        EXPECT_EQ(format->frames, c.frames);
        // With no frames there is nothing to open or read.
        if (c.frames == 0) continue;
        WavSamples samples;
        ASSERT_TRUE(samples.open(path, *format));
        std::vector<float> out(size_t(c.frames));
        EXPECT_TRUE(samples.read(0, c.frames, out.data()));
        EXPECT_FLOAT_EQ(out[0], c.firstSample / 32768.0f);
        EXPECT_FLOAT_EQ(out.back(), 10 / 32768.0f);
    }
}

// Every case must come back without a format and with a reason. In the last one, the RIFF size 16
// covers "WAVE" and a 4-byte data chunk, and no format chunk comes first.
TEST_F(WavReading, HeadersThatMakeNoSenseAreRefusedWithAReason) {
    const QByteArray two = int16s({1, 2});
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a WAV", QByteArray("ID3\x03") + QByteArray(200, '\0')},
        {"empty file", QByteArray()},
        {"ADPCM", wav({.tag = 2, .bits = 4, .blockAlign = 256}, two)},
        {"12-bit PCM", wav({.bits = 12, .blockAlign = 2}, two)},
        {"64-bit floats", wav({.tag = 3, .bits = 64}, two + two + two + two)},
        {"no channels", wav({.channels = 0, .blockAlign = 2}, two)},
        {"nine channels", wav({.channels = 9}, QByteArray(18, '\0'))},
        {"no sample rate", wav({.rate = 0}, two)},
        {"a block that is not a frame", wav({.blockAlign = 3}, two)},
        {"format chunk too short", wav({.formatLength = 12}, two)},
        {"samples before their format", "RIFF" + le32(16) + "WAVEdata" + le32(4) + two},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        EXPECT_FALSE(WavProbe::read(write(c.bytes), &problem));
        EXPECT_FALSE(problem.isEmpty());
    }
    QString problem;
    EXPECT_FALSE(WavProbe::read(folder.filePath("missing.wav"), &problem));
    EXPECT_FALSE(problem.isEmpty());
}

// Eight frames are written, then the file is cut to three frames after the data offset. The read
// reports failure, keeps the frames it could read and fills the rest with silence.
TEST_F(WavReading, AFileThatShrinksWhileReadGivesSilenceAndSaysSo) {
    const QString path = write(wav({}, int16s({1, 2, 3, 4, 5, 6, 7, 8})));
    const auto format = WavProbe::read(path);
    ASSERT_TRUE(format);
    WavSamples samples;
    ASSERT_TRUE(samples.open(path, *format));
    ASSERT_TRUE(QFile::resize(path, format->dataOffset + 6));  // three frames left
    float out[8];
    EXPECT_FALSE(samples.read(0, 8, out));
    EXPECT_FLOAT_EQ(out[2], 3 / 32768.0f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
    EXPECT_FLOAT_EQ(out[7], 0.0f);
}

}  // namespace
