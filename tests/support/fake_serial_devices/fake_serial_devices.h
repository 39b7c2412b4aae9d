#pragma once
// Serial devices as a test scripts them: the devices present at the start, changes pushed at any
// time, and a record of the order in which the watcher used the source.
#include <sys/eventfd.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/serial_device_source.h"

namespace testing_support {

class FakeSerialDevices : public std::enable_shared_from_this<FakeSerialDevices> {
public:
    FakeSerialDevices() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FakeSerialDevices() { ::close(fd_); }

    void setPresent(std::vector<std::string> paths) {
        std::lock_guard g(lock_);
        present_ = std::move(paths);
    }
    // Runs inside presentDevices(), after the monitor started: a change "while listing".
    void duringListing(std::function<void()> action) {
        std::lock_guard g(lock_);
        duringListing_ = std::move(action);
    }
    void push(const std::string& path, bool attached) {
        {
            std::lock_guard g(lock_);
            pending_.push_back({path, attached});
        }
        uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
    std::vector<std::string> calls() const {
        std::lock_guard g(lock_);
        return calls_;
    }

    // A source for the watcher's factory.
    std::function<std::unique_ptr<host::SerialDeviceSource>()> factory() {
        auto self = shared_from_this();
        return [self] { return std::make_unique<Source>(self); };
    }

private:
    struct Source : host::SerialDeviceSource {
        explicit Source(std::shared_ptr<FakeSerialDevices> d) : d(std::move(d)) {}
        bool startMonitor() override {
            std::lock_guard g(d->lock_);
            d->calls_.push_back("startMonitor");
            d->monitoring_ = true;
            return true;
        }
        std::vector<std::string> presentDevices() override {
            std::function<void()> action;
            std::vector<std::string> present;
            {
                std::lock_guard g(d->lock_);
                d->calls_.push_back("presentDevices");
                present = d->present_;
                action = d->duringListing_;
            }
            if (action) action();
            return present;
        }
        int monitorFd() const override { return d->fd_; }
        std::vector<host::SerialDeviceEvent> receive() override {
            uint64_t value;
            (void)!::read(d->fd_, &value, sizeof value);
            std::lock_guard g(d->lock_);
            std::vector<host::SerialDeviceEvent> out;
            // Changes made before the monitor started are not seen, as with a real monitor.
            if (d->monitoring_) out.swap(d->pending_);
            return out;
        }
        std::shared_ptr<FakeSerialDevices> d;
    };

    mutable std::mutex lock_;
    int fd_;
    bool monitoring_ = false;
    std::vector<std::string> present_;
    std::vector<host::SerialDeviceEvent> pending_;
    std::vector<std::string> calls_;
    std::function<void()> duringListing_;
};

}  // namespace testing_support
