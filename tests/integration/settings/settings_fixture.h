#pragma once
// The settings tests against the stand-in: a presenter that records toasts and dialogs and
// answers them on request, an updater whose answers the test sets, the telemetry the stand-in
// received, and the session as a login leaves it.
#include <QPromise>

#include "../cloud/cloud_fixture.h"
#include "loaded_machine.h"
#include "recording_presenter.h"
#include "router/app_router.h"
#include "services/app_updater.h"
#include "services/session_checker.h"
#include "store/login_session_manager.h"
#include "utils/log_report_utils.h"

namespace settings_test {

template <typename T> QFuture<T> ready(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

using Presenter = RecordingPresenter;

// The updater's answers, set by the test; it counts what the settings screen asks of it.
class FakeUpdater : public app::AppUpdater {
public:
    FakeUpdater() { setInstance(this); }
    ~FakeUpdater() override { setInstance(nullptr); }
    QFuture<app::AppUpdateCheck> checkUpdate() override {
        ++checks;
        return ready(reply);
    }
    QString buildNumber() const override { return build; }
    void initialize(const app::AppUpdateEntry& entry, bool autoUpdate, bool force,
                    std::shared_ptr<app::DownloadController>) override {
        initialized << entry.newAppVer;
        lastAutoUpdate = autoUpdate;
        lastForce = force;
    }
    QFuture<bool> downloadedLatestVersion() override { return ready(downloaded); }
    void checkAndStartDownload() override { ++downloads; }
    void installUpdate() override { ++installs; }
    void cancelDownload() override { ++cancels; }
    void startAutoUpdateChecker() override { ++autoCheckers; }

    app::AppUpdateCheck reply;
    QString build = "100";
    bool downloaded = false;
    int checks = 0, downloads = 0, installs = 0, cancels = 0, autoCheckers = 0;
    QStringList initialized;
    bool lastAutoUpdate = false, lastForce = false;
};

class SettingsTest : public CloudTest {
protected:
    // Every wait here is for something that happens (a screen's load, a scroll's end, a report).
    static constexpr int kWait = testing_support::kLoadedMachineWaitMs;
    void SetUp() override {
        CloudTest::SetUp();
        setNetwork(true);
        app::LogReportUtils::setSendTimeoutsMs(500, 2000);
        app::Registry::clear();
        app::SessionChecker::instance().setAbortTransfers([this] { ++aborts; });
    }
    void TearDown() override {
        app::SessionChecker::instance().setAbortTransfers(nullptr);
        app::AppRouter::instance()->replaceAll("/auth");
        app::Registry::clear();
        app::NetworkUtil::resetEnvironment();
        CloudTest::TearDown();
    }
    // Signs in and saves the session as a login does.
    void signInAndSave() {
        signIn();
        const app::UserInfo& user = app::UserInfo::instance();
        awaitVoid(app::LoginSessionManager::saveSession(kPhone, *user.session, "sign-1", *user.userId));
    }
    // True once the stand-in has received an event with this id (and these extra fields).
    bool telemetryArrives(const QString& id, const QVariantMap& fields = {}, int count = 1) {
        return QTest::qWaitFor([&] { return telemetryCount(id, fields) >= count; }, kWait);
    }
    int telemetryCount(const QString& id, const QVariantMap& fields = {}) const {
        int n = 0;
        for (const auto& body : cloud.telemetryBodies()) {
            const auto& event = body["body"][0]["event"][0];
            if (event["id"] != id.toStdString()) continue;
            bool all = true;
            for (auto it = fields.begin(); it != fields.end(); ++it)
                all = all && event["udmap"].value(it.key().toStdString(), std::string()) ==
                                 it.value().toString().toStdString();
            if (all) ++n;
        }
        return n;
    }
    const Presenter::Dialog* lastDialog(app::DialogKind kind) const {
        for (auto it = presenter.dialogs.rbegin(); it != presenter.dialogs.rend(); ++it)
            if (it->request.kind == kind) return &*it;
        return nullptr;
    }
    bool waitToast(int count) {
        return QTest::qWaitFor([&] { return presenter.toasts.size() >= count; }, kWait);
    }

    Presenter presenter;
    int aborts = 0;
};

}  // namespace settings_test
