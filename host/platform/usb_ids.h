#pragma once
// The USB vendor and product id of the device behind a serial terminal, read from sysfs: the
// terminal's "device" link leads to its interface, whose USB device parent holds idVendor and
// idProduct (four hex digits each).
#include <cstdint>
#include <optional>
#include <string>

namespace host {

struct UsbIds {
    uint16_t vid = 0;
    uint16_t pid = 0;
};

enum class UsbIdsLookup { Found, NotATerminal, NoUsbParent };

struct UsbIdsResult {
    UsbIdsLookup status = UsbIdsLookup::NotATerminal;
    UsbIds ids;
};

// `sysfsRoot` is "/sys" in the program and a fixture folder in tests.
UsbIdsResult findUsbIds(const std::string& sysfsRoot, const std::string& devicePath);

}  // namespace host
