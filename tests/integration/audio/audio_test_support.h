#pragma once
// The audio channel as the library sees it, on a private sound server started per test.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "channel/method_channel.h"
#include "main_window.h"
#include "pulse_server.h"

namespace audio_test {

class AudioServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    // A server that refuses to load modules, so the loopback cannot be installed.
    virtual bool allowModuleLoading() const { return true; }
    void TearDown() override;
    // A new window with the audio channel and the library's side of it, as at a program start.
    void openWindow();

    channel::MethodReply call(const std::string& method, channel::Value arguments = {});
    channel::Value startArguments(bool mic, const QString& name = "rec");
    // Runs the event loop until the library has received `bytes` PCM bytes.
    bool waitForPcm(size_t bytes, int timeoutMs = 20000);
    QString wavPath(const QString& name = "rec") const { return dir.filePath(name + ".wav"); }
    QString opusPath(const QString& name = "rec") const { return dir.filePath(name + ".opus"); }

    testing_support::PulseServer server;
    QTemporaryDir dir;
    std::unique_ptr<host::MainWindow> window;
    std::unique_ptr<channel::MethodChannel> app;
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> opus;
};

channel::Value map(std::initializer_list<std::pair<const char*, channel::Value>> entries);
std::vector<uint8_t> readFile(const QString& path);
// The samples of a 16 kHz mono recording's data, as floats.
std::vector<float> wavSamples(const std::vector<uint8_t>& file);
// Decodes a packet file of length-prefixed Opus records; empty when it is not one.
std::vector<float> decodeOpusFile(const std::vector<uint8_t>& file);
std::vector<float> slice(const std::vector<float>& v, double fromSeconds, double toSeconds, double rate = 16000);

}  // namespace audio_test
