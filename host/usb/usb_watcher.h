#pragma once
// Watches serial devices on a thread of its own: reports every device present at the start as
// an arrival, then each arrival and removal, in the order the system reports them.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/serial_device_source.h"

namespace host {

class UsbWatcher {
public:
    using Callback = std::function<void(const std::string& path, bool attached)>;
    using SourceFactory = std::function<std::unique_ptr<SerialDeviceSource>()>;

    explicit UsbWatcher(SourceFactory makeSource);
    ~UsbWatcher();  // stops watching
    UsbWatcher(const UsbWatcher&) = delete;
    UsbWatcher& operator=(const UsbWatcher&) = delete;

    // Called on the watcher's thread; set it while the watcher is stopped.
    Callback callback;

    // Starts the thread; does nothing while it already runs.
    void startWatching();
    // Wakes the thread and waits for it to end. Not to be called from the callback.
    void stopWatching();
    bool watching() const;

private:
    void run();
    void report(const std::string& path, bool attached);

    SourceFactory makeSource_;
    mutable std::mutex lock_;  // guards thread_ and wakeFd_
    std::thread thread_;
    int wakeFd_ = -1;  // an eventfd: written to stop the thread
};

}  // namespace host
