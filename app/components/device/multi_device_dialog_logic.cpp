/*
 * Drives the switch dialog. open() takes a snapshot of the listed recorders and remembers the
 * selection at that moment as earlier_. details_ holds the highlighted one, which tapRow changes
 * and the timer refreshes. rows() builds the list with a selected flag by matching paths.
 * confirm() switches through DevicePresence::selectSame; on failure it warns, reports, reloads the
 * snapshot and highlights the first recorder.
 */
#include "multi_device_dialog_logic.h"

#include <QFuture>

#include "device_presence.h"
#include "services/usb/usb_service.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "utils/guarded_future.h"
#include "utils/log_report_utils.h"
#include "utils/toast_util.h"

namespace app {

MultiDeviceDialogLogic::MultiDeviceDialogLogic(QObject* parent) : QObject(parent) {
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &MultiDeviceDialogLogic::refresh);
}

QVariantList MultiDeviceDialogLogic::rows() const {
    QVariantList out;
    // A row is marked selected only while a device is highlighted and the row's path matches it.
    const QString highlighted = details_.path();
    for (const DeviceInfoPtr& d : devices_)
        out << QVariantMap{{QStringLiteral("name"), d->name},
                           {QStringLiteral("path"), d->path},
                           {QStringLiteral("selected"), details_.present() && d->path == highlighted}};
    return out;
}

void MultiDeviceDialogLogic::open() {
    ++opening_;
    open_ = true;
    DeviceState& state = DeviceState::shared();
    // A snapshot: while the dialog is open, rows do not follow changes to the device list.
    devices_ = state.deviceList();
    earlier_ = state.selectedDevice();
    highlight(earlier_);
    refresh();
    timer_.start();
}

void MultiDeviceDialogLogic::close() {
    timer_.stop();
    ++opening_;
    open_ = false;
}

void MultiDeviceDialogLogic::highlight(DeviceInfoPtr device) {
    details_.show(std::move(device));
    // Emitted because every row's selected flag depends on the highlight.
    emit rowsChanged();
}

void MultiDeviceDialogLogic::refresh() { refreshDevice(details_.device()); }

void MultiDeviceDialogLogic::refreshDevice(DeviceInfoPtr device) {
    if (!open_ || !device) return;
    const int opening = opening_;
    // The callback does not capture the device, so each completion re-shows whatever is
    // highlighted now.
    thenWhileAlive(UsbService::instance().updateDeviceBattery(device), this, [this, opening] {
        // Every completion rebuilds what is highlighted now.
        if (open_ && opening == opening_) details_.show(details_.device());
    });
}

void MultiDeviceDialogLogic::tapRow(int index) {
    // The index is checked against the snapshot; out-of-range taps and taps while closed are
    // ignored.
    if (!open_ || index < 0 || index >= devices_.size()) return;
    refreshDevice(devices_[index]);
    highlight(devices_[index]);
}

void MultiDeviceDialogLogic::cancel() {
    LogReportUtils::authReportLog(QStringLiteral("FD2503002005"), UserInfo::instance().phone);
    close();
}

bool MultiDeviceDialogLogic::confirm() {
    const DeviceInfoPtr chosen = details_.device();
    if (!open_ || !chosen) return false;
    const QString beforeSn = earlier_ ? earlier_->sn : QString();
    // Fails when the record listed at that path is gone or now has a different serial.
    if (DevicePresence::selectSame(chosen->path, chosen->sn, switchLogTag_)) {
        LogReportUtils::switchDeviceReportLog(UserInfo::instance().phone, chosen->sn, beforeSn,
                                              QStringLiteral("FD2503002003"));
        close();
        return true;
    }
    ToastUtil::showWarning(QStringLiteral("切换失败"));
    DeviceState& state = DeviceState::shared();
    // first is null when the list is empty, and the report then carries an empty serial.
    const DeviceInfoPtr first = state.deviceList().isEmpty() ? nullptr : state.deviceList().first();
    LogReportUtils::switchDeviceReportLog(UserInfo::instance().phone, first ? first->sn : QString(), beforeSn,
                                          QStringLiteral("FD2503002004"),
                                          {{QStringLiteral("reason"), "设备" + chosen->sn + "已被移除"}});
    devices_ = state.deviceList();
    // The chosen recorder becomes earlier_, so a later confirm reports its serial as the one
    // switched from.
    earlier_ = chosen;
    highlight(first);
    return false;
}

}  // namespace app
