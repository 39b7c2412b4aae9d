#include "usb_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "logger/logger.h"

namespace host {
namespace {
constexpr const char* kUsbWatcherTag = "UsbFactory";

// Every watcher, so that a path opening again clears it from each one's lost paths.
std::mutex g_lostLock;  // guards the registry and every watcher's lost_
std::set<UsbWatcher*>& watchers() {
    static std::set<UsbWatcher*> all;
    return all;
}
}  // namespace

UsbWatcher::UsbWatcher(SourceFactory makeSource) : makeSource_(std::move(makeSource)) {
    std::lock_guard g(g_lostLock);
    watchers().insert(this);
}

UsbWatcher::~UsbWatcher() {
    stopWatching();
    std::lock_guard g(g_lostLock);
    watchers().erase(this);
}

bool UsbWatcher::watching() const {
    std::lock_guard g(lock_);
    return thread_.joinable();
}

void UsbWatcher::startWatching() {
    std::lock_guard g(lock_);
    if (thread_.joinable()) return;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        Logger::shared().error(kUsbWatcherTag, "USB watcher not started: eventfd failed, errno=%d", errno);
        return;
    }
    // The thread gets its descriptor now: a stop that comes before the thread runs has already
    // taken it from wakeFd_, and the thread would then wait for ever.
    thread_ = std::thread([this, wakeFd = wakeFd_] { run(wakeFd); });
}

void UsbWatcher::stopWatching() {
    std::thread thread;
    int wakeFd;
    {
        std::lock_guard g(lock_);
        if (!thread_.joinable()) return;
        thread = std::move(thread_);
        wakeFd = wakeFd_;
        wakeFd_ = -1;
    }
    uint64_t one = 1;
    (void)!::write(wakeFd, &one, sizeof one);
    thread.join();
    ::close(wakeFd);
}

void UsbWatcher::reportLost(const std::string& path) {
    if (!watching()) return;
    {
        std::lock_guard g(g_lostLock);
        if (!lost_.insert(path).second) return;
    }
    report(path, false);
}

void UsbWatcher::markPresent(const std::string& path) {
    std::lock_guard g(g_lostLock);
    for (UsbWatcher* watcher : watchers()) watcher->lost_.erase(path);
}

// The system's own report: a removal already reported by reportLost() is not reported again
// (nor is a later failure of the vanished path), and an arrival makes the path one that can be
// lost again.
void UsbWatcher::reportFromSystem(const std::string& path, bool attached) {
    {
        std::lock_guard g(g_lostLock);
        if (attached)
            lost_.erase(path);
        else if (!lost_.insert(path).second)
            return;
    }
    report(path, attached);
}

void UsbWatcher::report(const std::string& path, bool attached) {
    Logger::shared().info(kUsbWatcherTag, attached ? "USB 设备已插入，路径: %s" : "USB 设备已移除，路径: %s",
                          path.c_str());
    if (callback) callback(path, attached);
}

void UsbWatcher::run(int wakeFd) {
    std::unique_ptr<SerialDeviceSource> source = makeSource_();
    // The monitor is on before the devices are listed, so nothing plugged in between is lost.
    if (!source->startMonitor())
        Logger::shared().warning(kUsbWatcherTag,
                                 "USB watcher: device changes cannot be watched, only present devices are reported");
    for (const std::string& path : source->presentDevices()) reportFromSystem(path, true);

    // Blocks until a change or the stop: no time is spent while nothing happens.
    for (;;) {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {source->monitorFd(), POLLIN, 0}};
        int r = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            Logger::shared().error(kUsbWatcherTag, "USB watcher stopped: poll failed, errno=%d", errno);
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & (POLLHUP | POLLNVAL)) {
            Logger::shared().error(kUsbWatcherTag, "USB watcher stopped: the device monitor failed");
            return;
        }
        // POLLERR is an overrun of the monitor's queue: receiving clears it and goes on.
        if (fds[1].revents & (POLLIN | POLLERR))
            for (const SerialDeviceEvent& event : source->receive()) reportFromSystem(event.path, event.attached);
    }
}

}  // namespace host
