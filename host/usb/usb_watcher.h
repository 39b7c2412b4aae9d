#pragma once
// Watches serial devices on a thread of its own: reports every device present at the start as
// an arrival, then each arrival and removal, in the order the system reports them.
//
// A device can also vanish without the system saying so (containers and minimal systems have no
// device events): a port whose I/O finds it gone is reported through reportLost(), as a removal
// like any other. A path is reported removed once until it arrives again or opens again (a new
// device at the path), whichever noticed the removal first.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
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
    // The port at `path` failed as only a removed device does: reported as a removal (on the
    // calling thread) unless it was already. Nothing happens while the watcher is stopped.
    void reportLost(const std::string& path);
    // The path opened as a terminal: a device is there, and it can be lost again.
    static void markPresent(const std::string& path);

private:
    // `wakeFd` is readable once the thread is to end.
    void run(int wakeFd);
    void report(const std::string& path, bool attached);
    void reportFromSystem(const std::string& path, bool attached);

    SourceFactory makeSource_;
    mutable std::mutex lock_;  // guards thread_ and wakeFd_
    std::thread thread_;
    int wakeFd_ = -1;             // an eventfd: written to stop the thread
    std::set<std::string> lost_;  // reported removed, neither arrived nor opened since
};

}  // namespace host
