/*
 * Exposes the connected recorders' count and selection state to QML from DeviceState, re-emitting
 * changed for both DeviceState signals. The static helpers start a switch and select a recorder by
 * port path, optionally checking the serial number.
 */
#include "device_presence.h"

#include "services/usb/usb_service.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"

namespace app {

DevicePresence::DevicePresence(QObject* parent) : QObject(parent) {
    DeviceState& state = DeviceState::shared();
    // Both signals feed changed, so QML re-reads count, hasSelection and canSwitch together.
    connect(&state, &DeviceState::deviceListChanged, this, &DevicePresence::changed);
    connect(&state, &DeviceState::selectedDeviceChanged, this, &DevicePresence::changed);
}

int DevicePresence::count() const { return int(DeviceState::shared().deviceList().size()); }

bool DevicePresence::hasSelection() const { return DeviceState::shared().currentSelection() != nullptr; }

void DevicePresence::beginSwitch() {
    // The telemetry event is sent first; the battery refresh that follows is not waited for.
    LogReportUtils::authReportLog(QStringLiteral("FD2503002002"), UserInfo::instance().phone);
    UsbService::instance().updateDeviceBattery(DeviceState::shared().selectedDevice());
}

bool DevicePresence::selectByPath(const QString& path, const QString& logTag) {
    return select(path, std::nullopt, logTag);
}

bool DevicePresence::selectSame(const QString& path, const QString& sn, const QString& logTag) {
    return select(path, sn, logTag);
}

// Only the first record listed at path decides. If its serial differs, the result is false without
// any search for another record at that path.
bool DevicePresence::select(const QString& path, const std::optional<QString>& sn, const QString& logTag) {
    DeviceState& state = DeviceState::shared();
    for (const DeviceInfoPtr& device : state.deviceList()) {
        if (device->path != path) continue;
        if (sn && device->sn != *sn) return false;
        // The switch is logged only when a tag is given, and it is logged before the selection
        // changes.
        if (!logTag.isEmpty()) LogUtil::info(logTag, QStringLiteral("切换到设备: ") + device->name);
        state.updateSelectedDevice(device);
        return true;
    }
    return false;
}

}  // namespace app
