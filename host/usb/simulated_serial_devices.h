#pragma once
// Serial devices that exist only for development: a recorder simulator's pseudo-terminal added
// to the device watcher's present devices, with the USB ids that getVidPid reports for it.
// A development build reads them from TALLIVOX_SIMULATED_RECORDER ("path[:vid:pid]", several
// separated by commas, ids in hex, default the recorder's 10d6:b00a); a release build never
// does. Tests add them directly.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_device_source.h"
#include "platform/usb_ids.h"

namespace host {

struct SimulatedSerialDevice {
    std::string path;
    UsbIds ids{0x10D6, 0xB00A};
};

inline constexpr const char* kSimulatedRecorderVariable = "TALLIVOX_SIMULATED_RECORDER";

// Nothing for text that is not a list of absolute device paths with optional hex ids.
std::optional<std::vector<SimulatedSerialDevice>> parseSimulatedSerialDevices(std::string_view text);
void addSimulatedSerialDevice(const SimulatedSerialDevice& device);
void clearSimulatedSerialDevices();
std::optional<UsbIds> simulatedUsbIds(const std::string& path);
std::vector<std::string> simulatedSerialDevicePaths();
// Development builds: adds the devices of the environment variable; gives what was added.
std::vector<SimulatedSerialDevice> loadSimulatedSerialDevicesFromEnvironment();
// The given source with the simulated devices among the present ones.
std::unique_ptr<SerialDeviceSource> withSimulatedSerialDevices(std::unique_ptr<SerialDeviceSource> source);

}  // namespace host
