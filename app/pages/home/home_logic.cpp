/*
 * Keeps the home page's device flag in step with the device list while the page is open, and
 * preloads the recording screens. It also holds a one-time auto-restart request taken from the
 * route arguments. onInit makes the connection and onClose removes that same connection.
 * takeAutoRestart consumes the request, so it fires at most once.
 */
#include "home_logic.h"

#include "router/app_router.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "utils/dialog_utils.h"
#include "utils/log_report_utils.h"

namespace app {

HomeLogic::HomeLogic() : PageLogic(state_) {}

void HomeLogic::onInit() {
    deviceConnection_ =
        connect(&DeviceState::shared(), &DeviceState::deviceListChanged, this, &HomeLogic::updateDeviceStatus);
    updateDeviceStatus();
}

void HomeLogic::onReady() {
    // A tap on a recording card's Start then only builds its screen.
    AppRouter::instance()->preload({QStringLiteral("/recordTranscribe"), QStringLiteral("/recordTranslation")});
}

void HomeLogic::onClose() { disconnect(deviceConnection_); }

void HomeLogic::updateDeviceStatus() { state_.setHasDevice(!DeviceState::shared().deviceList().isEmpty()); }

void HomeLogic::openUserGuide() {
    LogReportUtils::authReportLog(QStringLiteral("FD2503001001"), UserInfo::instance().phone);
    DialogUtils::showUserGuideDialog();
}

void HomeLogic::onRouteArguments(const QVariant& arguments) {
    const QVariantMap map = arguments.toMap();
    const QVariant flag = map.value(QStringLiteral("autoRestart"));
    // Only a real boolean true counts; a string "true" does not. Any other arguments clear a
    // pending request.
    autoRestartFrom_ =
        flag.typeId() == QMetaType::Bool && flag.toBool() ? map.value(QStringLiteral("from")).toString() : QString();
}

bool HomeLogic::takeAutoRestart(const QString& route) {
    // An empty route never matches, so with no request pending every call returns false.
    if (route.isEmpty() || route != autoRestartFrom_) return false;
    autoRestartFrom_.clear();
    return true;
}

}  // namespace app
