// The audio service over the real host pipeline on a private sound server: a tone played to the
// system output arrives on the streams and in the files, and the stop reports the WAV's length.
#include <gtest/gtest.h>

#include <opus/opus.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "components/waveform_painter/waveform_painter_logic.h"
#include "factory/channels.h"
#include "main_window.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "services/audio/audio_service.h"
#include "temp_home.h"
#include "utils/host_channels.h"

using namespace app;
using testing_support::waitUntil;

namespace {

constexpr int kBytesPerSecond = 32000;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every record is a 2-byte big-endian length and one packet that decodes to 640 samples.
int decodableRecords(const QByteArray& records) {
    int err = 0;
    OpusDecoder* decoder = opus_decoder_create(16000, 1, &err);
    int count = 0;
    qsizetype at = 0;
    while (at + 2 <= records.size()) {
        int n = uint8_t(records[at]) << 8 | uint8_t(records[at + 1]);
        if (at + 2 + n > records.size()) break;
        opus_int16 pcm[640];
        if (opus_decode(decoder, reinterpret_cast<const uint8_t*>(records.constData() + at + 2), n, pcm, 640, 0) != 640)
            break;
        ++count;
        at += 2 + n;
    }
    opus_decoder_destroy(decoder);
    return at == records.size() ? count : -1;
}

}  // namespace

TEST(AudioPipeline, ARecordingThroughTheHostReachesStreamsFilesAndResult) {
    testing_support::PulseServer server;
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    host::MainWindow window;
    host::registerAudioMethodChannel(&window);
    HostChannels::install(&window.messenger().appSide());

    auto init = NativeAudioUtil::init();
    ASSERT_TRUE(waitUntil([&] { return init.isFinished(); }, 20000));
    ASSERT_TRUE(init.result().ok()) << init.result().describe();

    QTemporaryDir dir;
    ProjectInfo project;
    project.path = dir.path();
    project.fileName = "tone";
    auto started = AudioService::instance().startRecording(project, false);
    QByteArray pcm, opus;
    QObject receiver;
    WaveformPainterLogic waveform;  // one slot per block, so every block is measured
    QObject::connect(AudioService::instance().pcmStream(), &BlockStream::data, &receiver, [&](const QByteArray& b) {
        pcm += b;
        waveform.handlePcm(b);
        for (int i = 0; i < 16; ++i) waveform.tick();
    });
    QObject::connect(AudioService::instance().opusStream(), &BlockStream::data, &receiver,
                     [&](const QByteArray& b) { opus += b; });
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }, 20000));
    ASSERT_TRUE(started.result().value) << started.result().error.value_or("").toStdString();

    std::string playError;
    testing_support::TonePlayer tone(1000.0, 0.5);
    ASSERT_TRUE(tone.start(&playError)) << playError;
    ASSERT_TRUE(waitUntil([&] { return pcm.size() >= 2 * kBytesPerSecond; }, 20000));
    tone.stop();

    bool saved = false;
    int64_t duration = -1, size = -1;
    auto stopped = AudioService::instance().stopRecording([&](bool s, int64_t d, int64_t z) {
        saved = s, duration = d, size = z;
        return QtFuture::makeReadyFuture();
    });
    ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 20000));

    const QByteArray wav = readAll(dir.filePath("tone.wav"));
    const QByteArray opusFile = readAll(dir.filePath("tone.opus"));
    EXPECT_TRUE(saved);
    EXPECT_EQ(size, wav.size());
    EXPECT_EQ(duration, (wav.size() - 44) / kBytesPerSecond * 1000);
    EXPECT_GE(duration, 2000);
    // The streams closed at the stop: what they carried is the start of each file, byte for byte.
    ASSERT_GE(wav.size() - 44, pcm.size());
    EXPECT_EQ(wav.mid(44, pcm.size()), pcm);
    EXPECT_EQ(opusFile.left(opus.size()), opus);
    // 40 ms records of the 2 s of PCM waited for; the last few may still be on their way at the stop.
    EXPECT_GE(decodableRecords(opus), 2 * 25 - 5);
    EXPECT_GT(decodableRecords(opusFile), 0);

    // The tone's peak of 0.5 shows as 0.5^0.4 (about 0.76); the test's player may lose some level
    // on a loaded machine, never gain it.
    const QList<qreal>& levels = waveform.state()->amplitudes();
    const qreal loudest = *std::max_element(levels.begin(), levels.end());
    EXPECT_GT(loudest, std::pow(0.6 * 0.5, 0.4));
    EXPECT_LT(loudest, std::pow(0.56, 0.4));

    // A second stop without a start: the host has no recording.
    bool secondSaved = true;
    auto again = AudioService::instance().stopRecording([&](bool s, int64_t, int64_t) {
        secondSaved = s;
        return QtFuture::makeReadyFuture();
    });
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }, 20000));
    EXPECT_FALSE(secondSaved);
}
