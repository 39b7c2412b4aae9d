/*
 * Fixture and helpers for the audio channel tests. SetUp starts a private sound server, with or
 * without module loading as a subclass decides, and opens a window carrying the audio channel plus
 * a library-side channel. That channel answers every call with success and appends byte payloads
 * to `pcm` for onPcmData and to `opus` otherwise. `call` sends one method and runs the event loop
 * until its reply, and the free functions read WAV data, decode length-prefixed Opus records and
 * cut sample ranges. TearDown drops the library side, then the window, then the server.
 */
#include "audio_test_support.h"

#include <opus/opus.h>

#include <QFile>
#include <cstring>

#include "factory/channels.h"
#include "temp_home.h"

namespace audio_test {

void AudioServerTest::SetUp() {
    QString error;
    // `allowModuleLoading` is virtual and read here, so a subclass decides before the server
    // starts.
    ASSERT_TRUE(server.start(&error, allowModuleLoading())) << error.toStdString();
    openWindow();
}

void AudioServerTest::openWindow() {
    window = std::make_unique<host::MainWindow>();
    host::registerAudioMethodChannel(window.get());
    app = std::make_unique<channel::MethodChannel>(window->messenger().appSide(), "native_audio_factory");
    app->setMethodCallHandler([this](const channel::MethodCall& c, const channel::MethodResult& r) {
        if (c.arguments.isBytes()) {
            // Every byte payload whose method is not onPcmData is collected as Opus.
            auto& sink = c.method == "onPcmData" ? pcm : opus;
            sink.insert(sink.end(), c.arguments.asBytes().begin(), c.arguments.asBytes().end());
        }
        // Every call from the program is answered with success, so its sends never wait.
        r.success();
    });
}

void AudioServerTest::TearDown() {
    app.reset();
    window.reset();
    server.stop();
}

channel::MethodReply AudioServerTest::call(const std::string& method, channel::Value arguments) {
    auto future = app->invoke(method, std::move(arguments));
    EXPECT_TRUE(testing_support::waitUntil([&] { return future.isFinished(); }, 30000)) << method;
    // On a timeout the reply is a TIMEOUT error carrying the method's name, so checks fail on the
    // kind instead of reading an unfinished future.
    return future.isFinished() ? future.result() : channel::MethodReply::error("TIMEOUT", method);
}

channel::Value AudioServerTest::startArguments(bool mic, const QString& name) {
    return map({{"recorderMic", mic},
                {"recorderPath", dir.path().toStdString()},
                {"wavFilePath", wavPath(name).toStdString()},
                {"opusFilePath", opusPath(name).toStdString()}});
}

bool AudioServerTest::waitForPcm(size_t bytes, int timeoutMs) {
    return testing_support::waitUntil([&] { return pcm.size() >= bytes; }, timeoutMs);
}

channel::Value map(std::initializer_list<std::pair<const char*, channel::Value>> entries) {
    return channel::makeMap(entries);
}

std::vector<uint8_t> readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

std::vector<float> wavSamples(const std::vector<uint8_t>& file) {
    std::vector<float> out;
    // Starts after the 44-byte header and reads two bytes at a time, ignoring a trailing odd byte.
    // Dividing by 32768 maps -32768 to -1.0.
    for (size_t at = 44; at + 1 < file.size(); at += 2) {
        int16_t s;
        std::memcpy(&s, &file[at], 2);
        out.push_back(float(s) / 32768.0f);
    }
    return out;
}

std::vector<float> decodeOpusFile(const std::vector<uint8_t>& file) {
    int err = 0;
    // The decoder runs at 16 kHz mono, where the 640 samples each record must yield are 40 ms.
    OpusDecoder* decoder = opus_decoder_create(16000, 1, &err);
    std::vector<float> out;
    size_t at = 0;
    while (decoder && at + 2 <= file.size()) {
        // Each record starts with a two-byte big-endian length, e.g. bytes 0x01 0x2C announce 300
        // bytes of packet.
        size_t n = size_t(file[at]) << 8 | file[at + 1];
        // A record running past the end rejects the whole file, so the result is empty instead of
        // partial.
        if (at + 2 + n > file.size()) {
            out.clear();
            break;
        }
        float frame[640];
        int got = opus_decode_float(decoder, file.data() + at + 2, opus_int32(n), frame, 640, 0);
        // Any packet that does not decode to exactly 640 samples also empties the result.
        if (got != 640) {
            out.clear();
            break;
        }
        out.insert(out.end(), frame, frame + 640);
        at += 2 + n;
    }
    // If the decoder could not be created, the loop never ran and the result is empty.
    if (decoder) opus_decoder_destroy(decoder);
    return out;
}

std::vector<float> slice(const std::vector<float>& v, double fromSeconds, double toSeconds, double rate) {
    // Both ends are clamped to the vector's size, e.g. 0.5 to 1.0 s at 16000 gives samples 8000 to
    // 16000. A reversed or out-of-range span gives an empty vector.
    size_t from = std::min(v.size(), size_t(fromSeconds * rate));
    size_t to = std::min(v.size(), size_t(toSeconds * rate));
    return from < to ? std::vector<float>(v.begin() + long(from), v.begin() + long(to)) : std::vector<float>{};
}

}  // namespace audio_test
