/*
 * Runs the settings page. At init it loads the switches and the version from preferences and the
 * device, it stores and reports each switch change, and it routes the page's buttons to dialogs.
 * Logout and the update check run one at a time: a flag makes repeat calls return an
 * already-finished future. checking_ clears when a check ends, while loggingOut_ stays set. An
 * update goes through checkUpdate, then finishCheck, and then, depending on the version status,
 * openUpdateWindow, immediateUpdate or install. Callbacks hold a QPointer, so a page that has
 * closed is skipped.
 */
#include "settings_logic.h"

#include "services/download_controller.h"
#include "store/registry.h"

#include <QPromise>

#include "api/business_api.h"
#include "components/policy/policy_dialog.h"
#include "components/settings/section_tracker.h"
#include "components/settings/settings_texts.h"
#include "lib_account_api/account_sdk.h"
#include "lib_account_api/device_util.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "scale_controller.h"
#include "services/session_checker.h"
#include "store/device_state.h"
#include "store/login_session_manager.h"
#include "store/user_info.h"
#include "utils/check_utils.h"
#include "utils/dialog_utils.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/network_util.h"
#include "utils/toast_util.h"

namespace app {
namespace {
constexpr const char* kSettingsLogicTag = "SettingsLogic";

// An already-finished future for calls that have nothing left to do.
QFuture<void> doneFuture() {
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

// A finished future holding one value, so the feedback callback can answer without waiting.
QFuture<bool> answer(bool value) {
    QPromise<bool> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

bool prefBool(const QString& key) {
    try {
        // A missing key reads as false, just like a stored value that makes getBool throw.
        return PrefUtil::getBool(key).value_or(false);
    } catch (const std::exception&) {
        return false;  // a value of another type counts as absent
    }
}

void report(const char* eventId) { LogReportUtils::settingReportLog(QString::fromLatin1(eventId)); }

// An empty string counts as absent, the same as no value.
bool filled(const std::optional<QString>& value) { return value && !value->isEmpty(); }

// A version code as a number; nothing when it is no decimal integer.
std::optional<qlonglong> versionNumber(const QString& text) {
    bool ok = false;
    // Surrounding spaces are ignored. For example, " 1203 " gives 1203, while "12a" or an empty
    // text give nothing.
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}
}  // namespace

SettingsLogic::SettingsLogic() : PageLogic(state_) {}

void SettingsLogic::onInit() {
    state_.setAutoUpdate(prefBool(QStringLiteral("autoUpdate")));
    state_.setRecorderIsRealSendToZX8(prefBool(QStringLiteral("recorderIsRealSendToZX8")));
    state_.setCurrentVersion(account::DeviceUtil::getVersionName());
    state_.setMaskedPhone(UserInfo::instance().getMaskPhoneNumber());
    // Without a registered ScaleController the scale keeps its default and nothing is connected.
    if (auto scale = Registry::find<ScaleController>()) {
        state_.setScale(scale->scale());
        // The weak pointer lets the connection skip updates once the controller is gone without
        // keeping it alive. The this context ends the connection along with the page.
        connect(scale.get(), &ScaleController::scaleChanged, this, [this, weak = std::weak_ptr(scale)] {
            if (auto s = weak.lock()) state_.setScale(s->scale());
        });
    }
}

// The auto-update switch is read again here, so a change stored since onInit shows.
void SettingsLogic::onReady() { state_.setAutoUpdate(prefBool(QStringLiteral("autoUpdate"))); }

// ---- logout ----

void SettingsLogic::logoutPressed() {
    report("FD2508002001");
    // The dialog may outlive the page; in that case the QPointer turns the confirmation into
    // nothing.
    QPointer<SettingsLogic> self(this);
    DialogUtils::showLogoutDialog([self] {
        if (self) self->confirmLogout();
    });
}

void SettingsLogic::confirmLogout() {
    // Running transfers are aborted before the session goes away.
    SessionChecker::instance().abortTransfers();
    report("FD2508002003");
    logOut();
}

QFuture<void> SettingsLogic::logOut() {
    // A second logout returns at once. The flag is not reset in this class, so the page logs out
    // only once.
    if (loggingOut_) return doneFuture();
    loggingOut_ = true;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    // The local session ends whatever the service answers, and also without a session to end.
    auto finish = [promise] {
        // The route is replaced first. Then the file list's sort, filter and order preferences are
        // reset, then the user data. The returned future finishes only after the stored session
        // has been cleared.
        AppRouter::instance()->replaceAll(QStringLiteral("/auth"));
        PrefUtil::setString(QStringLiteral("timeSort"), QStringLiteral("updateTime"));
        PrefUtil::setString(QStringLiteral("fileTypeFilter"), QStringLiteral("all"));
        PrefUtil::setBool(QStringLiteral("isDesc"), true);
        UserInfo::instance().clear();
        LoginSessionManager::clearSession().then(QtFuture::Launch::Sync, [promise] { promise->finish(); });
    };
    const UserInfo& user = UserInfo::instance();
    // The service is asked only when both the session and the user id are non-empty; otherwise
    // only the local steps run.
    if (filled(user.session) && filled(user.userId)) {
        account::AccountSdk::exitForLogout(*user.session, *user.userId)
            .then(QtFuture::Launch::Sync, [finish](const QVariantMap& result) {
                LogUtil::info(kSettingsLogicTag, "logout answered: " + result.value("code").toString());
                finish();
            });
    } else {
        LogUtil::info(kSettingsLogicTag, "logout without a session: cleared locally");
        finish();
    }
    return done;
}

// ---- switches ----

void SettingsLogic::toggleRealSend() {
    // The current value is flipped, stored and reported, with separate event ids for on and off.
    const bool value = !state_.recorderIsRealSendToZX8();
    setRecorderIsRealSendToZX8(value);
    report(value ? "FD2508008001" : "FD2508008002");
}

void SettingsLogic::setRecorderIsRealSendToZX8(bool value) {
    state_.setRecorderIsRealSendToZX8(value);
    PrefUtil::setBool(QStringLiteral("recorderIsRealSendToZX8"), value);
}

void SettingsLogic::toggleAutoUpdate() { setAutoUpdate(!state_.autoUpdate()); }

void SettingsLogic::setAutoUpdate(bool value) {
    state_.setAutoUpdate(value);
    PrefUtil::setBool(QStringLiteral("autoUpdate"), value);
    report(value ? "FD2508006001" : "FD2508006002");
    // Turning the switch on starts the checker; turning it off calls nothing on the updater.
    if (value) AppUpdater::instance().startAutoUpdateChecker();
}

// ---- guide, feedback, agreements ----

void SettingsLogic::openUserGuide() {
    report("FD2508004001");
    DialogUtils::showUserGuideDialog();
}

void SettingsLogic::openFeedback() {
    report("FD2508005001");
    QPointer<SettingsLogic> self(this);
    DialogUtils::showFeedbackDialog([self](const QString& type, const QString& content, const QString& contact) {
        // The screen went away under the dialog (a session expiry): nothing is sent.
        if (!self) return answer(false);
        return self->feedback(type, content, contact);
    });
}

InputType SettingsLogic::detectInputType(const QString& contact) {
    // The first matching form wins, tried as email, then phone, then QQ. Trimming applies only to
    // these checks; the request stores the contact as typed.
    const QString trimmed = contact.trimmed();
    if (CheckUtils::isEmail(trimmed)) return InputType::Email;
    if (CheckUtils::isPhoneNumber(trimmed)) return InputType::Phone;
    if (CheckUtils::isQQ(trimmed)) return InputType::Qq;
    return InputType::Error;
}

QFuture<bool> SettingsLogic::feedback(const QString& type, const QString& content, const QString& contact) {
    FeedbackRequest request;
    request.version = state_.currentVersion();
    request.suggestType = type;
    request.content = content;
    switch (detectInputType(contact)) {
    // A contact of no known form ends with a warning and false, without touching the network.
    case InputType::Error: ToastUtil::showWarning(SettingsTexts::wrongContact()); return answer(false);
    case InputType::Qq: request.qq = contact; break;
    case InputType::Email: request.email = contact; break;
    case InputType::Phone: request.phone = contact; break;
    }
    // The serial is sent only while a device is selected.
    if (DeviceInfoPtr device = DeviceState::shared().selectedDevice()) request.sn = device->sn;
    request.hardwareType = QStringLiteral("ZX8");
    // unwrap flattens the future returned inside the network check's continuation, so the caller
    // gets the service's true or false.
    return NetworkUtil::isNetworkAvailable()
        .then(QtFuture::Launch::Sync,
              [request](bool online) {
                  if (!online) {
                      ToastUtil::showWarning(SettingsTexts::networkFailed());
                      return answer(false);
                  }
                  return BusinessApi::feedback(request).then(QtFuture::Launch::Sync,
                                                             [](const ApiResult<MemberResponse>& reply) {
                                                                 // Success needs both a completed exchange and the
                                                                 // service code "000000".
                                                                 if (reply.ok() && reply.value->code == "000000") {
                                                                     ToastUtil::showSuccess(SettingsTexts::submitted());
                                                                     return true;
                                                                 }
                                                                 // A refusal and a failed exchange alike.
                                                                 ToastUtil::showWarning(SettingsTexts::submitFailed());
                                                                 return false;
                                                             });
              })
        .unwrap();
}

void SettingsLogic::openAgreement(AgreementKind kind) {
    // Each kind shows its policy page by key and title, then reports its own event.
    switch (kind) {
    case AgreementKind::Service:
        PolicyDialog::show(QStringLiteral("pc-service-agreement"), SettingsTexts::serviceAgreement());
        report("FD2508007001");
        break;
    case AgreementKind::Privacy:
        PolicyDialog::show(QStringLiteral("pc-privacy-agreement"), SettingsTexts::privacyAgreement());
        report("FD2508007002");
        break;
    case AgreementKind::OpenSource:
        PolicyDialog::show(QStringLiteral("pc-opensource-agreement"), SettingsTexts::openSourceStatement());
        report("FD2508007003");
        break;
    }
}

// ---- software update ----

void SettingsLogic::versionLinkPressed() {
    // Other statuses, such as Check while a check runs or NoUpdate, do nothing on a click.
    switch (state_.versionStatus()) {
    case VersionStatus::Normal:
    case VersionStatus::CheckFail: checkUpdate(); break;
    case VersionStatus::HasUpdate: openUpdateWindow(); break;
    case VersionStatus::Downloaded: install(); break;
    default: break;
    }
}

QFuture<void> SettingsLogic::checkUpdate() {
    // While a check is running, further calls finish immediately.
    if (checking_) return doneFuture();
    checking_ = true;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    QPointer<SettingsLogic> self(this);
    NetworkUtil::isNetworkAvailable().then(this, [self, promise](bool online) {
        // If the page is gone, the promise is finished without starting a check.
        if (!self) return promise->finish();
        if (!online) {
            // Without network the flag is cleared so the next click can retry; the version status
            // stays as it was.
            self->checking_ = false;
            ToastUtil::showWarning(SettingsTexts::noNetworkRetry());
            return promise->finish();
        }
        report("FD2508006003");
        self->state_.setVersionStatus(VersionStatus::Check);
        // The promise finishes even if the page has gone by the time the answer comes.
        AppUpdater::instance().checkUpdate().then(self.data(), [self, promise](const AppUpdateCheck& reply) {
            if (self) self->finishCheck(reply);
            promise->finish();
        });
    });
    return done;
}

void SettingsLogic::finishCheck(const AppUpdateCheck& reply) {
    // The flag is cleared first, so every outcome below allows a new check.
    checking_ = false;
    // This answer code counts as no update, and the reply is kept.
    if (reply.code == QLatin1String("300012")) {
        state_.setVersionStatus(VersionStatus::NoUpdate);
        latestResponse_ = reply;
        return;
    }
    if (reply.code != QLatin1String("000000")) {
        state_.setVersionStatus(VersionStatus::CheckFail);
        // The service's message is shown when it has one; otherwise the generic check-failure text
        // is shown.
        ToastUtil::showWarning(reply.message.isEmpty() ? SettingsTexts::checkFailed() : reply.message);
        latestResponse_ = reply;
        return;
    }
    // A success without a latest entry counts as up to date, and latestResponse_ keeps the
    // previous reply.
    if (!reply.latest) {
        state_.setVersionStatus(VersionStatus::NoUpdate);
        return;
    }
    const AppUpdateEntry& entry = *reply.latest;
    AppUpdater& updater = AppUpdater::instance();
    const QString build = updater.buildNumber();
    LogUtil::info(kSettingsLogicTag, "current version: " + build + ", latest version: " + entry.newAppVer);
    const auto running = versionNumber(build), latest = versionNumber(entry.newAppVer);
    if (!running || !latest) {
        // A version code that is no number says nothing about being up to date.
        LogUtil::warning(kSettingsLogicTag, "a version code is not a decimal number; the check failed");
        state_.setVersionStatus(VersionStatus::CheckFail);
        ToastUtil::showWarning(SettingsTexts::checkFailed());
        return;
    }
    // The codes are compared as numbers, so "100" is newer than "99", which a text comparison
    // would get wrong.
    if (*running >= *latest) {
        state_.setVersionStatus(VersionStatus::NoUpdate);
        return;
    }
    // The updater receives the entry, the auto-update preference and the force flag before the
    // download state is known.
    updater.initialize(entry, prefBool(QStringLiteral("autoUpdate")), entry.force, nullptr);
    latestResponse_ = reply;
    state_.setLatestVersion(entry.newAppVer);
    QPointer<SettingsLogic> self(this);
    const bool force = entry.force;
    // Whether the latest version is already downloaded decides between Downloaded and HasUpdate. A
    // forced update starts its download right away.
    updater.downloadedLatestVersion().then(this, [self, force](bool downloaded) {
        if (!self) return;
        self->state_.setVersionStatus(downloaded ? VersionStatus::Downloaded : VersionStatus::HasUpdate);
        if (force) AppUpdater::instance().checkAndStartDownload();
    });
}

std::optional<AppUpdateEntry> SettingsLogic::getLatestVersionData() const {
    // This is empty before any kept reply, and also when the kept reply had no entry.
    if (!latestResponse_) return std::nullopt;
    return latestResponse_->latest;
}

void SettingsLogic::openUpdateWindow() {
    const auto entry = getLatestVersionData();
    QVariantMap shown;
    // Without an entry the window gets an empty map.
    if (entry)
        shown = {{"changeLog", entry->changeLog},
                 {"newAppVer", entry->newAppVer},
                 {"newAppVerName", entry->newAppVerName},
                 {"size", entry->size},
                 {"force", entry->force}};
    QPointer<SettingsLogic> self(this);
    // The four callbacks, in order, are update now, install, cancel download and mark downloaded;
    // each does nothing once the page is gone.
    DialogUtils::openUpdateWindow(shown, {[self] {
                                              if (self) self->immediateUpdate();
                                          },
                                          [self] {
                                              if (self) self->install();
                                          },
                                          [self] {
                                              if (self) self->cancelDownload();
                                          },
                                          [self] {
                                              if (self) self->state_.setVersionStatus(VersionStatus::Downloaded);
                                          }});
}

void SettingsLogic::immediateUpdate() {
    QPointer<SettingsLogic> self(this);
    NetworkUtil::isNetworkAvailable().then(this, [self](bool online) {
        if (!self) return;
        if (!online) {
            ToastUtil::showWarning(SettingsTexts::networkFailed());
            return;
        }
        const auto entry = self->getLatestVersionData();
        // No kept entry means there is nothing to download.
        if (!entry) return;
        // The window shows the registered controller; the download reports to it.
        AppUpdater::instance().initialize(*entry, false, false,
                                          Registry::put(std::make_shared<DownloadController>(), true));
        AppUpdater::instance().checkAndStartDownload();
    });
}

void SettingsLogic::install() { AppUpdater::instance().installUpdate(); }

void SettingsLogic::cancelDownload() { AppUpdater::instance().cancelDownload(); }

// ---- section index ----

void SettingsLogic::updateCurrentSection(const QVariantList& items, double windowHeight) {
    // While a section jump scrolls, the scroll position must not override the title the jump has
    // set.
    if (state_.scrollingToSection()) return;
    const int index = SectionTracker::followScrollOf(items, windowHeight);
    const QStringList titles = SettingsTexts::sectionTitles();
    // An index outside the titles, including a negative one, keeps the current section.
    if (index < 0 || index >= titles.size()) return;
    state_.setCurrentSection(titles[index]);
}

void SettingsLogic::beginScrollToSection(const QString& title) {
    // The flag is raised before the title changes, so scroll events caused by the jump are ignored
    // until endScrollToSection.
    state_.setScrollingToSection(true);
    state_.setCurrentSection(title);
}

void SettingsLogic::endScrollToSection() { state_.setScrollingToSection(false); }

}  // namespace app
