#pragma once
// Where the device watcher learns about serial devices: the system's device manager in the
// program, a fake in tests.
#include <memory>
#include <string>
#include <vector>

namespace host {

struct SerialDeviceEvent {
    std::string path;  // the device node, such as /dev/ttyACM0
    bool attached = false;
};

class SerialDeviceSource {
public:
    virtual ~SerialDeviceSource() = default;
    // Starts keeping changes for receive(). Called before presentDevices(), so a device that
    // comes or goes while they are listed is not missed. False when no changes can be watched.
    virtual bool startMonitor() = 0;
    // The serial devices present now.
    virtual std::vector<std::string> presentDevices() = 0;
    // Becomes readable when receive() has something; -1 without a monitor.
    virtual int monitorFd() const = 0;
    // The changes that are pending now, oldest first; never blocks.
    virtual std::vector<SerialDeviceEvent> receive() = 0;
};

// The system's serial terminals from udev (subsystem "tty"), without virtual terminals.
std::unique_ptr<SerialDeviceSource> makeUdevSerialDeviceSource();

}  // namespace host
