/*
 * Builds a shared fixture for live recording tests. The suite setup starts a private sound server
 * and builds the host window with its audio and USB channels. It then initialises native audio and
 * the USB monitor, and registers the event bus and home-card logic. Each test's setup starts the
 * fake cloud and recognition server, signs a user in, pins the network probe and starts a tone.
 * Tests call open to create a project and route to a recording page, then start and record to
 * drive it, and the query helpers read back the stored project, its file rows and its transcripts.
 */
#pragma once
// A recording through the real parts: the host's audio pipeline on a private sound server with a
// tone playing, the business and recognition stand-ins on loopback, simulated recorders, and the
// store in a temporary folder. The route opens the controller as the home card would. The host's
// device watcher runs on a scripted device source (no system events, as in a container), so a
// recorder is reported gone only when the host notices it by itself.
#include <opus/opus.h>

#include <QFile>

#include "components/home_card/home_basic_card_logic.h"
#include "factory/channels.h"
#include "fake_cloud.h"
#include "fake_recognition_server.h"
#include "fake_serial_devices.h"
#include "lib_account_api/service_urls.h"
#include "main_window.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "recorder_fixture.h"
#include "router/app_router.h"
#include "services/session_event_bus.h"
#include "store/user_info.h"
#include "tone_analysis.h"
#include "usb/usb_channel.h"
#include "utils/host_channels.h"
#include "utils/http_util.h"
#include "utils/native_application_util.h"
#include "utils/native_audio_util.h"
#include "utils/native_usb_util.h"
#include "utils/network_util.h"
#include "utils/project_file_util.h"

namespace live_test {

using testing_support::FakeRecognitionServer;
using testing_support::waitUntil;
// Byte rate of 16-bit mono PCM at 16000 samples per second (16000 × 2); record turns seconds into
// a byte target with it, and expectSavedAudio turns the WAV's data bytes into whole seconds.
constexpr int kBytesPerSecond = 32000;

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    // A missing or unreadable file yields an empty array, so a later comparison fails instead of
    // the read throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records of a 2-byte big-endian length and one packet of 640 samples; -1 when the bytes are not
// made of such records.
inline int decodableRecords(const QByteArray& records) {
    int err = 0;
    // Opened for 16 kHz mono, so each 640-sample packet is 40 ms.
    OpusDecoder* decoder = opus_decoder_create(16000, 1, &err);
    int count = 0;
    qsizetype at = 0;
    while (at + 2 <= records.size()) {
        // The length prefix is read high byte first: bytes 0x01 0x2C give 300.
        const int n = uint8_t(records[at]) << 8 | uint8_t(records[at + 1]);
        opus_int16 pcm[640];
        // A truncated record, or a packet that does not decode to exactly 640 samples, ends the
        // loop with `at` short of the end.
        if (at + 2 + n > records.size() ||
            opus_decode(decoder, reinterpret_cast<const uint8_t*>(records.constData() + at + 2), n, pcm, 640, 0) != 640)
            break;
        ++count;
        at += 2 + n;
    }
    opus_decoder_destroy(decoder);
    // Only input consumed entirely by whole records returns the count: empty input gives 0, and
    // one stray trailing byte gives -1.
    return at == records.size() ? count : -1;
}

// The samples of 16-bit little-endian PCM as floats.
inline std::vector<float> samplesOf(const QByteArray& pcm) {
    // An odd trailing byte is dropped by the integer division.
    std::span<const int16_t> s(reinterpret_cast<const int16_t*>(pcm.constData()), size_t(pcm.size() / 2));
    return testing_support::int16ToFloat(s);
}

class RecordingTest : public recorder_test::RecorderTest {
protected:
    // Runs once per suite, and the server, window and device list live in static pointers shared
    // by every test. The channels are registered and the app side installed before
    // NativeAudioUtil::init and the USB monitor are called.
    static void SetUpTestSuite() {
        sound = new testing_support::PulseServer;
        QString error;
        ASSERT_TRUE(sound->start(&error)) << error.toStdString();
        window = new host::MainWindow;
        host::registerAudioMethodChannel(window);
        // Kept behind a heap-allocated shared_ptr so TearDownTestSuite can delete it; its factory
        // feeds the host's UsbFactory with "/sys".
        devices = new std::shared_ptr<testing_support::FakeSerialDevices>(
            std::make_shared<testing_support::FakeSerialDevices>());
        host::installUsbMethodChannel(
            window, std::make_shared<host::UsbFactory>(host::UsbFactory::Options{(*devices)->factory(), "/sys"}));
        app::HostChannels::install(&window->messenger().appSide());
        auto init = app::NativeAudioUtil::init();
        ASSERT_TRUE(waitUntil([&] { return init.isFinished(); }, 20000));
        ASSERT_TRUE(init.result().ok());
        // Device changes reported by the native util are forwarded to
        // UsbService::_onDeviceChanged.
        app::NativeUsbUtil::listenToUsbChanges(
            [](const QString& path, bool attached) { app::UsbService::instance()._onDeviceChanged(path, attached); });
        auto watching = app::NativeUsbUtil::startUsbChangedMonitor();
        ASSERT_TRUE(waitUntil([&] { return watching.isFinished(); }, 20000));
        app::Registry::put(std::make_shared<app::SessionEventBus>(), true);
        app::Registry::put(std::make_shared<app::HomeBasicCardLogic>(), true);
    }
    static void TearDownTestSuite() {
        // The window goes first, then the fake devices, then the sound server.
        delete window;
        delete devices;
        delete sound;
    }

    void SetUp() override {
        RecorderTest::SetUp();
        // A zero from start fails the test before anything points at the fake cloud.
        ASSERT_NE(cloud.start(), 0);
        // Account service URLs resolve through this environment variable to the fake cloud.
        qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl().toUtf8());
        app::HttpUtil::instance().setBounds({2000, 5000, 1024 * 1024});
        // Registers a user, issues a session and stores its id, session and phone in UserInfo, so
        // the app acts as signed in.
        cloud.addUser("13812345678", "Secret#Pass1");
        auto s = cloud.issueSession("13812345678");
        app::UserInfo::instance().userId = QString::fromStdString(s["userid"].get<std::string>());
        app::UserInfo::instance().session = QString::fromStdString(s["session"].get<std::string>());
        app::UserInfo::instance().phone = "13812345678";
        QString error;
        ASSERT_TRUE(recognition.start(&error)) << error.toStdString();
        // Each session request's parameters are kept in sessionParams; requests carrying
        // target_lang get a translation session URL, the rest a transcription one.
        cloud.setAstUrlSource([this](const fake_cloud::json& params) {
            sessionParams << params;
            return recognition
                .newSessionUrl(params.contains("target_lang") ? FakeRecognitionServer::SessionKind::Translation
                                                              : FakeRecognitionServer::SessionKind::Transcribe)
                .toString();
        });
        // The probe sees only loopback, uses `true` as its ping program (which exits
        // successfully), and reports a non-loopback address, so network checks pass without a real
        // network.
        app::NetworkProbeEnvironment network = app::NetworkUtil::defaultEnvironment();
        network.hosts = {"127.0.0.1"};
        network.pingProgram = "true";
        network.hasNonLoopbackAddress = [] { return true; };
        app::NetworkUtil::setEnvironment(network);
        card()->state()->setTranscribeLanguageCode("cn");
        std::string playError;
        // The tone starts last in SetUp and stops first in TearDown.
        ASSERT_TRUE(tone.start(&playError)) << playError;
    }
    void TearDown() override {
        tone.stop();
        // Replacing every route with /auth closes the recording page before RecorderTest tears
        // down.
        router()->replaceAll("/auth");
        app::NetworkUtil::resetEnvironment();
        RecorderTest::TearDown();
    }

    static app::AppRouter* router() { return app::AppRouter::instance(); }
    static std::shared_ptr<app::HomeBasicCardLogic> card() { return app::Registry::find<app::HomeBasicCardLogic>(); }

    // A new project as the home card makes it, and its recording route opened.
    template <typename Logic>
    std::shared_ptr<Logic> open(const QString& route, bool realtime, const QString& mode = "meeting",
                                const std::optional<QString>& src = "cn", const std::optional<QString>& target = {}) {
        // Any route other than /recordTranscribe makes a "translation" project.
        project = app::ProjectFileUtil::initProjectInfo(route == "/recordTranscribe" ? "transcribe" : "translation",
                                                        mode, src, target);
        // The route receives the project id, the realtime flag and the mode; the returned logic is
        // whatever the page registered, or null.
        EXPECT_TRUE(router()->replaceAll(route, QVariantList{qint64(project.id), realtime, mode}));
        return app::Registry::find<Logic>();
    }
    template <typename Logic> bool start(Logic& logic) {
        auto started = logic.initProjectAndJsonInfo();
        // True only when the future finishes within 20 s without being canceled.
        return waitUntil([&] { return started.isFinished(); }, 20000) && !started.isCanceled();
    }
    template <typename Logic> bool record(Logic& logic, double seconds) {
        // The target is relative to the current count: 3.0 s adds 96000 bytes to whatever was
        // already captured.
        const qint64 until = logic.pcmByteCount() + qint64(seconds * kBytesPerSecond);
        return waitUntil([&] { return logic.pcmByteCount() >= until; }, 30000);
    }
    static bool finished(QFuture<void> f) {
        return waitUntil([&] { return f.isFinished(); }, 30000);
    }

    app::ProjectInfo stored() const { return *app::DatabaseUtil::findProjectById(project.id); }
    QList<app::FileInfo> files() const { return app::DatabaseUtil::findByProjectInfoId(project.id); }
    std::optional<app::FileInfo> file(const QString& audioType, const QString& jsonType = {}) const {
        // With jsonType empty a row matches on audioType, otherwise only on jsonType; the first
        // match wins.
        for (const app::FileInfo& f : files())
            if ((jsonType.isEmpty() && f.audioType == audioType) || (!jsonType.isEmpty() && f.jsonType == jsonType))
                return f;
        return std::nullopt;
    }
    QList<app::Segment> transcript(const QString& jsonType) const {
        auto row = file({}, jsonType);
        // A missing row yields an empty list rather than a parse failure.
        if (!row) return {};
        QList<app::Segment> list;
        for (const auto& item : nlohmann::ordered_json::parse(readFile(row->filePath).toStdString()))
            list << app::Segment::fromJson(item);
        return list;
    }
    int toastCount(const QString& text) const {
        return int(std::count(presenter_.toasts.begin(), presenter_.toasts.end(), text));
    }

    // The files and rows of a saved recording agree with each other and with the host's result.
    void expectSavedAudio() {
        const app::ProjectInfo p = stored();
        EXPECT_TRUE(p.complete);
        const QByteArray wav = readFile(file("mono_wav")->filePath);
        ASSERT_GT(wav.size(), 44);
        EXPECT_EQ(file("mono_wav")->size, wav.size());
        // The 44-byte header is excluded, and integer division truncates to whole seconds before
        // scaling: 100044 bytes give 100000 / 32000 = 3, so 3000 ms.
        EXPECT_EQ(p.duration, (wav.size() - 44) / kBytesPerSecond * 1000);
        EXPECT_EQ(file("mono_wav")->duration, p.duration);
        EXPECT_EQ(file("mono_opus")->duration, p.duration);
        // Requires at least one whole Opus record and no trailing bytes.
        EXPECT_GT(decodableRecords(readFile(file("mono_opus")->filePath)), 0);
    }

    // SetUpTestSuite of a recording process that a test starts and kills: the sound server is the
    // parent's (PULSE_SERVER), so a killed process leaves none behind, and the user's data folder is
    // the one the variable names, as for the real program started again.
    static void setUpInAChildProcess(const char* dataHomeVariable) {
        // The data home is set from the named variable before the store is opened, so a restarted
        // child finds the parent's data.
        qputenv("XDG_DATA_HOME", qgetenv(dataHomeVariable));
        window = new host::MainWindow;
        host::registerAudioMethodChannel(window);
        app::HostChannels::install(&window->messenger().appSide());
        auto init = app::NativeAudioUtil::init();
        ASSERT_TRUE(waitUntil([&] { return init.isFinished(); }, 20000));
        app::Registry::put(std::make_shared<app::SessionEventBus>(), true);
        app::Registry::put(std::make_shared<app::HomeBasicCardLogic>(), true);
    }

    static testing_support::PulseServer* sound;
    static host::MainWindow* window;
    static std::shared_ptr<testing_support::FakeSerialDevices>* devices;
    fake_cloud::FakeCloud cloud;
    FakeRecognitionServer recognition;
    QList<fake_cloud::json> sessionParams;
    testing_support::TonePlayer tone{1000.0, 0.5};
    app::ProjectInfo project;
};

inline testing_support::PulseServer* RecordingTest::sound = nullptr;
inline host::MainWindow* RecordingTest::window = nullptr;
inline std::shared_ptr<testing_support::FakeSerialDevices>* RecordingTest::devices = nullptr;

}  // namespace live_test
