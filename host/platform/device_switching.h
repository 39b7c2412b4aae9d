#pragma once
// Watches the default output during a capture. Changes reach the main thread, where a capture
// deliberately leaves them alone: the recording goes on whatever the user picks.
#include <atomic>
#include <memory>

namespace host {

class PulseConnection;

class DeviceSwitching {
public:
    explicit DeviceSwitching(std::shared_ptr<PulseConnection> connection);
    ~DeviceSwitching();
    DeviceSwitching(const DeviceSwitching&) = delete;
    DeviceSwitching& operator=(const DeviceSwitching&) = delete;

    void startObservingOutputDeviceChange();
    void stopObservingOutputDeviceChange();
    // Main thread, once per change while observing.
    void handleOutputDeviceChanged() {}

private:
    std::shared_ptr<PulseConnection> connection_;
    // Lets changes already posted notice that the observer is gone.
    std::shared_ptr<std::atomic<DeviceSwitching*>> self_;
    bool observing_ = false;
};

}  // namespace host
