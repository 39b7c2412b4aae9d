/*
 * Keeps a process-wide list of simulated serial devices behind one mutex, fills it from parsed
 * text (from tests or the environment variable), and answers path lookups from it. SimulatedSource
 * wraps a real device source and changes only presentDevices, appending each simulated path that
 * the real source did not already report; monitoring and events still come from the wrapped
 * source. The list is read on every presentDevices call, so devices added after the wrapper is
 * built still show up.
 */
#include "simulated_serial_devices.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "build_settings.h"

namespace host {
namespace {

// Guards every access to the list returned by devices().
std::mutex g_lock;
// A function-local static, so the list is built on first use whatever the order of static
// initialization.
std::vector<SimulatedSerialDevice>& devices() {
    static std::vector<SimulatedSerialDevice> list;
    return list;
}

// Parses 1 to 4 hex digits of either case, e.g. "b00a" gives 0xB00A. Four digits at most keep the
// value within uint16_t, and any other character or length gives nothing.
std::optional<uint16_t> hexId(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + unsigned(digit);
    }
    return uint16_t(value);
}

class SimulatedSource : public SerialDeviceSource {
public:
    explicit SimulatedSource(std::unique_ptr<SerialDeviceSource> inner) : inner_(std::move(inner)) {}
    bool startMonitor() override { return inner_->startMonitor(); }
    // The wrapped source's paths come first, in its order, then each simulated path not already
    // among them, so a path is listed once.
    std::vector<std::string> presentDevices() override {
        std::vector<std::string> paths = inner_->presentDevices();
        for (const std::string& path : simulatedSerialDevicePaths())
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
        return paths;
    }
    int monitorFd() const override { return inner_->monitorFd(); }
    std::vector<SerialDeviceEvent> receive() override { return inner_->receive(); }

private:
    std::unique_ptr<SerialDeviceSource> inner_;
};

}  // namespace

// Example: "/dev/pts/3,/dev/pts/4:1234:abcd" gives two devices, the first keeping the default ids
// from SimulatedSerialDevice. One bad entry rejects the whole text. A trailing comma leaves
// nothing to loop over, while an empty entry elsewhere fails the path check.
std::optional<std::vector<SimulatedSerialDevice>> parseSimulatedSerialDevices(std::string_view text) {
    std::vector<SimulatedSerialDevice> out;
    while (!text.empty()) {
        size_t comma = text.find(',');
        std::string_view entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        SimulatedSerialDevice device;
        size_t colon = entry.find(':');
        device.path = std::string(entry.substr(0, colon));
        // The path must begin with '/' and hold at least one more character.
        if (device.path.size() < 2 || device.path[0] != '/') return std::nullopt;
        if (colon != std::string_view::npos) {
            std::string_view ids = entry.substr(colon + 1);
            size_t second = ids.find(':');
            // A colon must bring both ids, so "/dev/x:1234" without the second colon is refused.
            if (second == std::string_view::npos) return std::nullopt;
            auto vid = hexId(ids.substr(0, second)), pid = hexId(ids.substr(second + 1));
            if (!vid || !pid) return std::nullopt;
            device.ids = {*vid, *pid};
        }
        out.push_back(std::move(device));
    }
    return out;
}

void addSimulatedSerialDevice(const SimulatedSerialDevice& device) {
    std::lock_guard g(g_lock);
    devices().push_back(device);
}

void clearSimulatedSerialDevices() {
    std::lock_guard g(g_lock);
    devices().clear();
}

std::optional<UsbIds> simulatedUsbIds(const std::string& path) {
    std::lock_guard g(g_lock);
    for (const SimulatedSerialDevice& d : devices())
        if (d.path == path) return d.ids;
    return std::nullopt;
}

std::vector<std::string> simulatedSerialDevicePaths() {
    std::lock_guard g(g_lock);
    std::vector<std::string> paths;
    for (const SimulatedSerialDevice& d : devices()) paths.push_back(d.path);
    return paths;
}

// Parsing finishes before anything is added, so text with any bad entry adds nothing; each call
// adds its devices again.
std::vector<SimulatedSerialDevice> loadSimulatedSerialDevicesFromEnvironment() {
    if (!build_settings::kDevelopmentBuild) return {};
    const char* value = std::getenv(kSimulatedRecorderVariable);
    if (!value || !*value) return {};
    auto parsed = parseSimulatedSerialDevices(value);
    if (!parsed) return {};
    for (const SimulatedSerialDevice& d : *parsed) addSimulatedSerialDevice(d);
    return *parsed;
}

std::unique_ptr<SerialDeviceSource> withSimulatedSerialDevices(std::unique_ptr<SerialDeviceSource> source) {
    return std::make_unique<SimulatedSource>(std::move(source));
}

}  // namespace host
