/*
 * Maps a device path to USB ids. It resolves the path to its real node and looks up that name
 * under the sysfs class/tty folder. Then it follows the terminal's device link and walks up the
 * parent folders, never leaving the sysfs root, until one holds both idVendor and idProduct. An
 * unknown terminal gives NotATerminal; anything short of two readable ids gives NoUsbParent.
 */
#include "usb_ids.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace host {
namespace fs = std::filesystem;
namespace {

// A sysfs id file: one to four hex digits and a newline.
std::optional<uint16_t> readHexId(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    // More than four digits cannot fit in 16 bits; "0403" reads as 0x0403, which is 1027.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + unsigned(digit);
    }
    return uint16_t(value);
}

bool isInside(const fs::path& path, const fs::path& root) {
    // Compares whole path components, so /sys/bus is inside /sys but /sysfs is not.
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

}  // namespace

UsbIdsResult findUsbIds(const std::string& sysfsRoot, const std::string& devicePath) {
    std::error_code ec;
    // Follow links such as /dev/serial/by-id/... to the node whose name sysfs knows.
    fs::path node = fs::canonical(devicePath, ec);
    // A path that cannot be resolved is still tried by its own file name.
    if (ec) node = devicePath;
    std::string name = node.filename().string();
    if (name.empty() || name == "." || name == "..") return {};

    fs::path root = fs::canonical(sysfsRoot, ec);
    if (ec) return {};
    fs::path terminal = root / "class" / "tty" / name;
    if (!fs::exists(terminal, ec)) return {};

    // A terminal without a device link (virtual, Bluetooth RFCOMM) has no USB parent.
    fs::path device = fs::canonical(terminal / "device", ec);
    if (ec) return {UsbIdsLookup::NoUsbParent, {}};
    for (fs::path dir = device; isInside(dir, root) && dir != root; dir = dir.parent_path()) {
        // The first folder with both files ends the search, so an unreadable id there is not
        // looked for higher up.
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
            auto vid = readHexId(dir / "idVendor");
            auto pid = readHexId(dir / "idProduct");
            if (vid && pid) return {UsbIdsLookup::Found, {*vid, *pid}};
            return {UsbIdsLookup::NoUsbParent, {}};
        }
    }
    return {UsbIdsLookup::NoUsbParent, {}};
}

}  // namespace host
