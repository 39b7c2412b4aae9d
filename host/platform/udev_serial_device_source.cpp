/*
 * Implements SerialDeviceSource on libudev. presentDevices() lists the tty subsystem once.
 * startMonitor() opens a netlink monitor filtered to tty, whose descriptor from monitorFd() can be
 * watched before receive() drains its add and remove events. Both paths report device node paths
 * and leave out devices under /devices/virtual/. The udev context may be null, and then every call
 * returns empty, false or -1.
 */
#include <libudev.h>

#include <cstring>

#include "serial_device_source.h"

namespace host {
namespace {

// Virtual terminals (consoles, pseudo-terminals' multiplexer) have no hardware behind them.
bool isVirtual(udev_device* device) {
    const char* devpath = udev_device_get_devpath(device);
    // A device with no devpath counts as virtual too; 17 is the length of the prefix.
    return !devpath || std::strncmp(devpath, "/devices/virtual/", 17) == 0;
}

class UdevSerialDeviceSource : public SerialDeviceSource {
public:
    UdevSerialDeviceSource() : udev_(udev_new()) {}
    ~UdevSerialDeviceSource() override {
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }

    bool startMonitor() override {
        if (!udev_) return false;
        // The "udev" source delivers events after udev has processed them, so device nodes are
        // already named.
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_) return false;
        if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            // Dropping the half-set-up monitor makes monitorFd() return -1 and receive() return
            // nothing.
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
            return false;
        }
        return true;
    }

    std::vector<std::string> presentDevices() override {
        std::vector<std::string> paths;
        if (!udev_) return paths;
        udev_enumerate* e = udev_enumerate_new(udev_);
        if (!e) return paths;
        udev_enumerate_add_match_subsystem(e, "tty");
        udev_enumerate_scan_devices(e);
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
            // Each enumerated entry is a sysfs path and is opened as its own device to read its
            // node, then released.
            udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!device) continue;
            const char* node = udev_device_get_devnode(device);
            if (node && !isVirtual(device)) paths.emplace_back(node);
            udev_device_unref(device);
        }
        udev_enumerate_unref(e);
        return paths;
    }

    int monitorFd() const override { return monitor_ ? udev_monitor_get_fd(monitor_) : -1; }

    std::vector<SerialDeviceEvent> receive() override {
        std::vector<SerialDeviceEvent> events;
        if (!monitor_) return events;
        // Loops until the monitor returns no device, so one call empties everything queued.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            const char* action = udev_device_get_action(device);
            const char* node = udev_device_get_devnode(device);
            if (action && node && !isVirtual(device)) {
                // Other actions, such as change, are ignored.
                if (std::strcmp(action, "add") == 0)
                    events.push_back({node, true});
                else if (std::strcmp(action, "remove") == 0)
                    events.push_back({node, false});
            }
            udev_device_unref(device);
        }
        return events;
    }

private:
    udev* udev_;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace

std::unique_ptr<SerialDeviceSource> makeUdevSerialDeviceSource() { return std::make_unique<UdevSerialDeviceSource>(); }

}  // namespace host
