/*
 * Tests a WAV writer that creates its file at construction, writes a 44-byte header and 16-bit
 * samples in pieces, keeps the header's size fields matching what is on disk while the file is
 * open, and reports success, duration and size from close(). AudioUtil::getWavDuration reads a
 * file's duration back. The tests cover header bytes, how duration rounds, files never closed,
 * permissions and symbolic links, failure results and files that are not recordings.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "utils/audio_util.h"
#include "utils/wav_util.h"

using host::AudioUtil;
using host::StopResult;
using host::WavUtil;

namespace {

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the 32-bit field at byte offset `at` through memcpy, avoiding an unaligned load; the bytes
// are taken in host order.
uint32_t le32(const QByteArray& b, int at) {
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

// Duration is in milliseconds, as the cases below show (32,000 bytes of 16 kHz mono give 1000).
void expectResult(const StopResult& r, int success, int duration, int size) {
    EXPECT_EQ(r.success, success);
    EXPECT_EQ(r.duration, duration);
    EXPECT_EQ(r.size, size);
}

}  // namespace

TEST(WavUtil, HeaderBytesForTheRecordingFormat) {
    QTemporaryDir dir;
    QString path = dir.filePath("a.wav");
    WavUtil wav(path.toStdString(), 16000, 1, 16);
    // Closed with no samples: success 0, duration 0, and a 44-byte file holding only the header.
    expectResult(wav.close(), 0, 0, 44);
    const unsigned char expected[44] = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                        ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x80, 0x3E, 0,   0,   0x00, 0x7D,
                                        0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(std::memcmp(bytes.constData(), expected, 44), 0);

    uint8_t stereo[44];
    // For 44.1 kHz stereo 16-bit, the byte rate at offset 28 is 44100 × 2 channels × 2 bytes =
    // 176,400, and the block align at offset 32 is 2 × 2 = 4.
    WavUtil::makeHeader(stereo, 44100, 2, 16, 176400);
    uint32_t byteRate;
    std::memcpy(&byteRate, stereo + 28, 4);
    EXPECT_EQ(byteRate, 176400u);
    EXPECT_EQ(stereo[32], 4);
}

TEST(WavUtil, DurationCountsWholeSecondsOfDataWritten) {
    // Duration counts whole seconds only, at 32,000 bytes per second of 16 kHz mono: 31,998 bytes
    // give 0, 95,998 give 2000, and 1,968,000 bytes (61.5 s) give 61000.
    struct Case {
        int rate, channels;
        size_t dataBytes;
        int duration;
    } cases[] = {{16000, 1, 31998, 0},
                 {16000, 1, 32000, 1000},
                 {16000, 1, 95998, 2000},
                 {44100, 2, 176400, 1000},
                 {16000, 1, 1968000, 61000}};
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QString path = dir.filePath(QString("d%1.wav").arg(c.dataBytes));
        WavUtil wav(path.toStdString(), c.rate, c.channels, 16);
        std::vector<int16_t> samples(c.dataBytes / 2, 1000);
        // Written in uneven pieces, as the pipeline does.
        for (size_t at = 0; at < samples.size(); at += 777)
            wav.writeSamples(samples.data() + at, std::min<size_t>(777, samples.size() - at));
        expectResult(wav.close(), 0, c.duration, int(44 + c.dataBytes));
        QByteArray bytes = readAll(path);
        // The data size sits at offset 40 and the RIFF size at offset 4, which is always 36 more.
        EXPECT_EQ(le32(bytes, 40), c.dataBytes);
        EXPECT_EQ(le32(bytes, 4), 36 + c.dataBytes);
        // At 16 kHz, 32 bytes are one millisecond, so getWavDuration counts milliseconds rather
        // than whole seconds: 31,998 bytes give 999 where close() gave 0.
        if (c.rate == 16000) EXPECT_EQ(AudioUtil::getWavDuration(path.toStdString()), int64_t(c.dataBytes / 32));
    }
}

TEST(WavUtil, AnUnclosedFileIsPlayableUpToTheLastSecond) {
    QTemporaryDir dir;
    QString path = dir.filePath("crash.wav");
    WavUtil wav(path.toStdString(), 16000, 1, 16);
    std::vector<int16_t> block(640, 7);
    // 60 × 640 samples × 2 bytes = 76,800 bytes written.
    for (int i = 0; i < 60; ++i) wav.writeSamples(block);  // 2.4 s, never closed
    QByteArray bytes = readAll(path);
    uint32_t inHeader = le32(bytes, 40);
    // The header must cover at least 2 s (64,000 bytes) and no more than the file actually holds.
    EXPECT_GE(inHeader, 64000u);
    EXPECT_LE(inHeader, uint32_t(bytes.size() - 44));
    EXPECT_EQ(le32(bytes, 4), 36 + inHeader);
    EXPECT_EQ(AudioUtil::getWavDuration(path.toStdString()), int64_t(inHeader) * 1000 / 32000);
}

TEST(WavUtil, FilesAreOwnerOnlyAndNeverWrittenThroughALink) {
    QTemporaryDir dir;
    QString path = dir.filePath("private.wav");
    WavUtil wav(path.toStdString(), 16000, 1, 16);
    struct stat st {};
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &st), 0);
    // The mode is already 0600 at construction, before any sample is written.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QString target = dir.filePath("target.txt");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep me");
    t.close();
    QString link = dir.filePath("link.wav");
    ASSERT_EQ(symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    WavUtil linked(link.toStdString(), 16000, 1, 16);
    // A writer given a symbolic link does not open; its writes go nowhere, close() reports −1, and
    // the link's target keeps its contents.
    EXPECT_FALSE(linked.isOpen());
    linked.writeSamples(std::vector<int16_t>(100, 1));
    expectResult(linked.close(), -1, 0, 0);
    EXPECT_EQ(readAll(target), QByteArray("keep me"));
}

TEST(WavUtil, AWriterWithoutAFileAndASecondCloseAnswerTheFailureMap) {
    WavUtil missing("/nonexistent-folder/x.wav", 16000, 1, 16);
    missing.writeSamples(std::vector<int16_t>(100, 1));
    expectResult(missing.close(), -1, 0, 0);

    QTemporaryDir dir;
    WavUtil wav(dir.filePath("twice.wav").toStdString(), 16000, 1, 16);
    expectResult(wav.close(), 0, 0, 44);
    // A second close reports failure even though the first succeeded.
    expectResult(wav.close(), -1, 0, 0);
}

TEST(AudioUtil, WavDurationOfFilesThatAreNotRecordings) {
    QTemporaryDir dir;
    QString text = dir.filePath("notes.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF but not really a wave file");
    f.close();
    // A missing file, a text file that begins with RIFF, and a directory all give −1.
    EXPECT_EQ(AudioUtil::getWavDuration(dir.filePath("missing.wav").toStdString()), -1);
    EXPECT_EQ(AudioUtil::getWavDuration(text.toStdString()), -1);
    EXPECT_EQ(AudioUtil::getWavDuration(dir.path().toStdString()), -1);
}

// Whatever the block sizes the captures deliver, a file that is never closed holds all but the
// last 250 ms of what was written, and its header describes exactly what it holds.
TEST(WavUtil, AnUnclosedFileLacksAtMostAQuarterSecond) {
    // 8000 bytes is a quarter of the 32,000 bytes per second.
    constexpr uint32_t kQuarterSecond = 8000;  // bytes of 16 kHz mono 16-bit audio
    for (size_t samplesPerBlock : {size_t(640), size_t(160), size_t(1003), size_t(4410)}) {
        SCOPED_TRACE(samplesPerBlock);
        QTemporaryDir dir;
        QString path = dir.filePath("crash.wav");
        WavUtil wav(path.toStdString(), 16000, 1, 16);
        std::vector<int16_t> block(samplesPerBlock, 3);
        uint32_t written = 0;
        while (written < 3 * 32000) {
            wav.writeSamples(block);
            written += uint32_t(block.size() * 2);
            const QByteArray bytes = readAll(path);
            // Bytes on disk after the header, checked after every write: no more than a quarter
            // second behind what was written, and matched exactly by both size fields.
            const uint32_t inFile = uint32_t(bytes.size() - 44);
            ASSERT_GE(inFile + kQuarterSecond, written);
            ASSERT_EQ(le32(bytes, 40), inFile);
            ASSERT_EQ(le32(bytes, 4), 36 + inFile);
        }
    }
}
