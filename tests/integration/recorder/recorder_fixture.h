#pragma once
// A temporary store (the store tests' fixture), a presenter that records toasts and answers dialogs, the device state
// and simulated recorders on pseudo-terminals known to the host's USB id lookup.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "loaded_machine.h"
#include "models/usb/device_info.h"
#include "preferences/pref.h"
#include "services/usb/usb_service.h"
#include "sim_helpers.h"
#include "store/device_state.h"
#include "store/registry.h"
#include "store_fixture.h"
#include "temp_home.h"
#include "usb/exported_usb_factory.h"
#include "usb/simulated_serial_devices.h"
#include "usb/usb_factory.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/overlay_presenter.h"

namespace recorder_test {

using testing_support::waitUntil;

// Toasts and dialogs; each dialog is answered with the next entry of `choices` (or left open).
class Presenter : public app::OverlayPresenter {
public:
    Presenter() { install(this); }
    ~Presenter() override { uninstall(this); }
    void showToast(const app::ToastRequest& request) override { toasts.push_back(request.text); }
    void openDialog(int id, const app::DialogRequest& request, std::function<void(app::DialogAnswer)> answer) override {
        dialogs.push_back(request.message);
        if (choices.empty()) {
            pending = std::move(answer);
            return;
        }
        app::DialogAnswer choice = choices.front();
        choices.erase(choices.begin());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer, choice] { answer(choice); }, Qt::QueuedConnection);
        (void)id;
    }
    void closeDialog(int) override {}
    std::vector<app::DialogAnswer> choices;
    std::vector<QString> toasts;
    std::vector<QString> dialogs;
    std::function<void(app::DialogAnswer)> pending;
};

class RecorderTest : public store_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        app::UsbService::instance().setTimingForTest({.identifyRetryWaitMs = 20});
        state().updateDeviceList({});
        state().updateSelectedDevice(nullptr);
        settle();
    }
    void TearDown() override {
        ASSERT_TRUE(
            waitUntil([] { return app::UsbService::instance().isIdle(); }, testing_support::kLoadedMachineWaitMs));
        state().updateDeviceList({});
        state().updateSelectedDevice(nullptr);
        settle();
        host::clearSimulatedSerialDevices();
        StoreTest::TearDown();
    }

    static app::DeviceState& state() { return app::DeviceState::shared(); }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // A simulated recorder whose path the host reports with the recorder's USB ids.
    serial_test::Simulator& recorder() {
        sims_.push_back(std::make_unique<serial_test::Simulator>());
        host::addSimulatedSerialDevice({sims_.back()->path()});
        return *sims_.back();
    }
    static QString qpath(const serial_test::Simulator& sim) { return QString::fromStdString(sim.path()); }

    // Reports the arrival and waits until its identification has ended; true when listed.
    bool attach(const QString& path, int timeoutMs = testing_support::kLoadedMachineWaitMs) {
        bool ended = false, listed = false;
        auto c = QObject::connect(&app::UsbService::instance(), &app::UsbService::identificationFinished,
                                  [&](const QString& p, bool l) {
                                      if (p == path) ended = true, listed = l;
                                  });
        app::UsbService::instance()._onDeviceChanged(path, true);
        EXPECT_TRUE(waitUntil([&] { return ended; }, timeoutMs)) << path.toStdString();
        QObject::disconnect(c);
        settle();
        return listed;
    }

    // A finished project whose mono WAV holds a 44-byte header and `audio`.
    // Each gets a name of its own unless given one (the simulator remembers copied names).
    app::ProjectInfo project(const QByteArray& audio, const QString& name = {}) {
        static int count = 0;
        app::ProjectInfo p;
        p.fileName = name.isEmpty() ? QStringLiteral("会议 记录%1").arg(++count) : name;
        p.complete = true;
        app::DatabaseUtil::insertProject(p);
        QString wavPath = temp_.filePath(QStringLiteral("p%1.wav").arg(p.id));
        QFile wav(wavPath);
        EXPECT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(QByteArray(44, 'H'));
        wav.write(audio);
        wav.close();
        app::FileInfo row;
        row.projectInfoId = p.id;
        row.fileType = "audio";
        row.audioType = "mono_wav";
        row.filePath = wavPath;
        row.fileName = QStringLiteral("p.wav");
        app::DatabaseUtil::insertFileInfo(p, row);
        return p;
    }
    static app::ProjectInfo stored(int64_t id) { return *app::DatabaseUtil::findProjectById(id); }

    static QByteArray pcm(int bytes, uint32_t seed = 1) {
        QByteArray out(bytes, '\0');
        for (int i = 0; i < bytes; ++i) {
            seed = seed * 1103515245u + 12345u;
            out[i] = char(seed >> 16);
        }
        return out;
    }
    static QByteArray received(const recorder_sim::Session& s) {
        return QByteArray(reinterpret_cast<const char*>(s.audio.data()), qsizetype(s.audio.size()));
    }

    Presenter presenter_;
    std::vector<std::unique_ptr<serial_test::Simulator>> sims_;
};

}  // namespace recorder_test
