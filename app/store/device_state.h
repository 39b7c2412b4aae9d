#pragma once
// The connected recorders and the selected main recorder. Event loop only.
//
// - deviceList: arrival order; never changed in place, set whole with updateDeviceList.
// - selectedDevice(): when nothing is selected and the list is not empty, the first recorder
//   becomes the selection silently (observers told, nothing on the selection stream).
// - the selection stream (selectedDeviceEmitted): one event for every updateSelectedDevice call,
//   also for the recorder already selected and for nothing, delivered in a later step of the
//   event loop.
// A record replaced by a new record of its path (a re-identification) is replaced in the
// selection too, so the selection never holds a record that left the list.
#include <QList>
#include <QObject>

#include "models/usb/device_info.h"

namespace app {

class DeviceState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The instance registered for the process (registered here when start-up has not yet).
    static DeviceState& shared();

    const QList<DeviceInfoPtr>& deviceList() const { return deviceList_; }
    DeviceInfoPtr selectedDevice();
    // The selection as it is, without the fallback to the first recorder.
    DeviceInfoPtr currentSelection() const { return selected_; }
    void updateSelectedDevice(DeviceInfoPtr device);
    void updateDeviceList(QList<DeviceInfoPtr> list);

signals:
    void deviceListChanged();
    void selectedDeviceChanged();
    // The selection stream.
    void selectedDeviceEmitted(app::DeviceInfoPtr device);

private:
    void setSelection(DeviceInfoPtr device);

    QList<DeviceInfoPtr> deviceList_;
    DeviceInfoPtr selected_;
};

}  // namespace app
