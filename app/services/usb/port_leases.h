#pragma once
// The recorder paths that a copy or a live stream holds open. Battery refreshes and
// identifications make self-contained exchanges that close the exports' descriptor of their
// path, so they keep away from a leased path. Event loop only.
#include <QHash>
#include <QString>
#include <functional>

namespace app {

class PortLeases {
public:
    static void acquire(const QString& path) { ++table()[path]; }
    static void release(const QString& path) {
        auto it = table().find(path);
        if (it == table().end() || --it.value() > 0) return;
        table().erase(it);
        if (const auto& ended = endedListener()) ended(path);
    }
    static bool isLeased(const QString& path) { return table().contains(path); }
    // Called with a path whose last lease ended (one listener: the presence service).
    static void setEndedListener(std::function<void(const QString&)> listener) {
        endedListener() = std::move(listener);
    }

private:
    static std::function<void(const QString&)>& endedListener() {
        static std::function<void(const QString&)> listener;
        return listener;
    }
    static QHash<QString, int>& table() {
        static QHash<QString, int> leases;
        return leases;
    }
};

// Holds a lease for its lifetime.
class PortLease {
public:
    explicit PortLease(QString path) : path_(std::move(path)) { PortLeases::acquire(path_); }
    ~PortLease() { PortLeases::release(path_); }
    PortLease(const PortLease&) = delete;
    PortLease& operator=(const PortLease&) = delete;
    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace app
