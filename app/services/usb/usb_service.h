#pragma once
// The recorder presence service: turns the host's arrival and removal reports into the list of
// identified recorders in DeviceState. Arrivals wait in a queue and are identified one at a
// time on a worker thread (device information 62001, then battery 62014); removals take the
// recorder off the list and move the selection. Also refreshes a recorder's battery on demand
// and, at start, marks copies left running by an earlier run as failed. Event loop only,
// except handleDeviceAttached and readBattery, which are the workers' bodies.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <optional>

#include "models/usb/device_info.h"
#include "utils/message_port.h"

namespace app {

class DeviceState;

class UsbService : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int identifyRetryWaitMs = 500;  // after each 62001 try, also after a good answer
    };
    // USB identities of the recorder.
    struct UsbIdentity {
        int vid;
        int pid;
    };
    static constexpr int kIdentifyTries = 3;

    static UsbService& instance();

    // Installs the report handler, starts the host's watcher, selects a lone recorder and
    // schedules the clean-up of stuck copies. Completes when the host answered the start.
    QFuture<void> init();

    // The identification worker's body: the recorder's record, or nothing. Log lines go to
    // `port` as worker log records.
    static std::optional<DeviceInfo> handleDeviceAttached(const SendPort& port, const QString& path, int retryWaitMs);
    // The battery worker's body: {"useBattery", "storageUsed"}, both 0 when nothing usable came.
    static QVariantMap readBattery(const QString& path);

    void handleDeviceDetached(const QString& path);
    // Refreshes useBattery and storageUsed of the record in place; a zero leaves a value as it
    // was. A path held by a copy or a live stream is not touched.
    QFuture<void> updateDeviceBattery(DeviceInfoPtr device);

    // Called for every report of the host.
    void _onDeviceChanged(const QString& path, bool attached);
    void _fixStuckTransfers();

    static const QList<UsbIdentity>& _allowedDeviceIdentifiers();
    static bool isBlockedPath(const QString& path);

    // Tests and benchmarks.
    void setTimingForTest(Timing timing) { timing_ = timing; }
    // Nothing queued or being identified, and no worker of this service (identification or
    // battery read) still running.
    bool isIdle() const { return queue_.isEmpty() && !processing_ && workers_ == 0; }

signals:
    // An identification ended (with or without a new entry); tests and benchmarks wait on it.
    void identificationFinished(const QString& path, bool listed);

private:
    UsbService();
    void _processNextDeviceInQueue();
    // Runs the attach; `done` runs once when it has ended, whatever the outcome.
    void _attachDevice(const QString& path, std::function<void(bool listed)> done);
    void listDevice(const DeviceInfo& info);

    QStringList queue_;
    bool processing_ = false;
    int workers_ = 0;              // worker threads started and not yet ended
    bool headRemoved_ = false;     // the path being identified went away meanwhile
    QStringList waitingForLease_;  // arrivals on a leased port, identified when the lease ends
    Timing timing_;
};

}  // namespace app
