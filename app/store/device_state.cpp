/*
 * Holds the recorder list and the selection; every change of selected_ goes through setSelection,
 * which signals only on a real change.
 */
#include "device_state.h"

#include <QPointer>

#include "registry.h"

namespace app {

DeviceState& DeviceState::shared() {
    auto state = Registry::find<DeviceState>();
    if (!state) state = Registry::put(std::make_shared<DeviceState>(), true);
    return *state;
}

DeviceInfoPtr DeviceState::selectedDevice() {
    if (!selected_ && !deviceList_.isEmpty()) setSelection(deviceList_.first());
    return selected_;
}

void DeviceState::updateSelectedDevice(DeviceInfoPtr device) {
    setSelection(device);
    QPointer<DeviceState> self(this);
    // The stream event is queued, so it arrives in a later step of the event loop; the QPointer
    // skips it if the state was destroyed meanwhile.
    QMetaObject::invokeMethod(
        this,
        [self, device] {
            if (self) emit self->selectedDeviceEmitted(device);
        },
        Qt::QueuedConnection);
}

void DeviceState::updateDeviceList(QList<DeviceInfoPtr> list) {
    deviceList_ = std::move(list);
    emit deviceListChanged();
    if (!selected_) return;
    for (const DeviceInfoPtr& device : deviceList_)
        if (device->path == selected_->path && device != selected_) {
            setSelection(device);
            return;
        }
}

void DeviceState::setSelection(DeviceInfoPtr device) {
    if (device == selected_) return;
    selected_ = std::move(device);
    emit selectedDeviceChanged();
}

}  // namespace app
