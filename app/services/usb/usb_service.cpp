/*
 * Runs the recorder presence service on the event loop. Host reports enter at _onDeviceChanged.
 * Arrivals wait in queue_, and _processNextDeviceInQueue hands them one at a time to
 * _attachDevice, which checks the identity and any lease before starting a worker that runs
 * handleDeviceAttached. The worker's result comes back through a ReceivePort and is either listed
 * in DeviceState or dropped, and the next queued path is taken on a later turn of the loop.
 * processing_, headRemoved_ and waitingForLease_ tie detaches and lease ends to the running
 * identification, while workers_ counts live threads for isIdle. updateDeviceBattery uses the same
 * port-and-worker pattern with readBattery.
 */
#include "usb_service.h"

#include <QPromise>
#include <QTimer>
#include <exception>

#include "models/usb/protocol_util.h"
#include "port_leases.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "utils/database_util.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/native_usb_util.h"
#include "utils/worker_thread.h"

namespace app {
namespace {

const QString kUsbServiceTag = QStringLiteral("UsbService");
const QString kWorkerTag = QStringLiteral("UsbService handleDeviceAttached path:");
const QString kResultKind = QStringLiteral("result");

using json = nlohmann::ordered_json;

// Prints "null" for a missing object, so log lines always show something.
QString jsonText(const std::optional<json>& object) {
    return object ? QString::fromStdString(object->dump()) : QStringLiteral("null");
}

QString commandFrame(int opt) {
    // Each frame gets a fresh randomId as optNum, so two frames for the same opt differ.
    return ProtocolUtil::appendRequestData(json{{"opt", opt}, {"optNum", ProtocolUtil::randomId()}});
}

// Leaving out the "device" key is how finish in _attachDevice recognises a failed identification.
QVariantMap resultMessage(const std::optional<DeviceInfo>& info) {
    QVariantMap message{{QStringLiteral("kind"), kResultKind}};
    if (info) message.insert(QStringLiteral("device"), QVariant::fromValue(*info));
    return message;
}

// Drops what still arrives and lets the port go.
void closePort(const QPointer<ReceivePort>& port) {
    // A QPointer becomes null once the port object is destroyed, so calling this for a port that
    // is already gone does nothing.
    if (!port) return;
    port->close();
    port->deleteLater();
}

}  // namespace

UsbService& UsbService::instance() {
    // The service is never deleted, so the lambdas that capture this in the lease listener and the
    // USB listener keep pointing at a live object.
    static UsbService* service = new UsbService();  // lives for the process
    return *service;
}

const QList<UsbService::UsbIdentity>& UsbService::_allowedDeviceIdentifiers() {
    // A device is accepted only when both its vid and its pid match one entry of this list.
    static const QList<UsbIdentity> allowed{{4310, 45066}};
    return allowed;
}

bool UsbService::isBlockedPath(const QString& path) {
    // Plain case-sensitive substring tests on the path.
    return path.contains(QStringLiteral("debug-console")) || path.contains(QStringLiteral("Bluetooth"));
}

UsbService::UsbService() {
    PortLeases::setEndedListener([this](const QString& path) {
        // removeAll returns the number removed, so the end of a lease on a path that no arrival
        // waited for is ignored.
        if (!waitingForLease_.removeAll(path)) return;
        // Not from inside the lease holder's own clean-up.
        QTimer::singleShot(0, this, [this, path] { _onDeviceChanged(path, true); });
    });
}

QFuture<void> UsbService::init() {
    NativeUsbUtil::listenToUsbChanges([this](const QString& path, bool attached) { _onDeviceChanged(path, attached); });
    // The continuation runs in this object's thread because this is passed as the context.
    return NativeUsbUtil::startUsbChangedMonitor().then(this, [this](const channel::MethodReply& reply) {
        if (reply.kind == channel::MethodReply::Kind::Error)
            LogUtil::error(kUsbServiceTag,
                           "startUsbChangedMonitor failed: " + QString::fromStdString(reply.describe()));
        DeviceState& state = DeviceState::shared();
        // A recorder is selected automatically only when exactly one is listed at this moment.
        if (state.deviceList().size() == 1) state.updateSelectedDevice(state.deviceList().first());
        // The clean-up is deferred to a later turn of the event loop rather than run inside the
        // continuation.
        QTimer::singleShot(0, this, [this] { _fixStuckTransfers(); });
    });
}

void UsbService::_onDeviceChanged(const QString& path, bool attached) {
    LogUtil::info(
        kUsbServiceTag,
        QStringLiteral("_onDeviceChanged triggered: path: %1, attached: %2").arg(path, attached ? "true" : "false"));
    if (attached) {
        // Arrivals are not deduplicated, so a path reported as attached twice is queued and
        // identified twice.
        queue_.append(path);
        LogUtil::info(kUsbServiceTag,
                      QStringLiteral("Device %1 added to attach queue. Queue size: %2").arg(path).arg(queue_.size()));
        _processNextDeviceInQueue();
        return;
    }
    waitingForLease_.removeAll(path);
    int index = queue_.indexOf(path);
    // The head under identification stays in the queue. For example, with queue [A, B] and A
    // running, detaching A only sets the flag, and A's done callback later pops it and drops its
    // result.
    if (index == 0 && processing_) {
        headRemoved_ = true;  // the running identification's result is dropped
    } else if (index >= 0) {
        queue_.removeAt(index);
        LogUtil::info(kUsbServiceTag,
                      QStringLiteral("Removed pending device %1 from queue because it was detached before processing.")
                          .arg(path));
    }
    // The list and selection are updated on every detach, even for a path that was never listed.
    handleDeviceDetached(path);
}

void UsbService::_processNextDeviceInQueue() {
    // This guard keeps at most one identification running at a time.
    if (processing_ || queue_.isEmpty()) return;
    processing_ = true;
    // The flag is reset so that a detach seen for an earlier head cannot drop this head's result.
    headRemoved_ = false;
    const QString head = queue_.first();
    LogUtil::info(kUsbServiceTag,
                  QStringLiteral("Processing device from queue: %1. Remaining: %2").arg(head).arg(queue_.size()));
    _attachDevice(head, [this, head](bool listed) {
        // While processing_ is set, detaches never remove index 0 and arrivals only append, so the
        // first entry is still head.
        if (!queue_.isEmpty()) queue_.removeFirst();
        LogUtil::info(
            kUsbServiceTag,
            QStringLiteral("Finished processing device: %1. Remaining in queue: %2").arg(head).arg(queue_.size()));
        processing_ = false;
        emit identificationFinished(head, listed);
        // The next path is taken on a later turn, so the current done callback unwinds first.
        QTimer::singleShot(0, this, [this] { _processNextDeviceInQueue(); });
    });
}

void UsbService::_attachDevice(const QString& path, std::function<void(bool listed)> done) {
    LogUtil::info(kUsbServiceTag, "Spawning isolate for device attach: " + path);
    std::optional<QVariantMap> ids;
    try {
        // result() blocks the event loop until the host answers the vid/pid query.
        ids = NativeUsbUtil::getVidPid(path).result();
    } catch (const std::exception& e) {
        LogUtil::error(kUsbServiceTag, "getVidPid failed for path: " + path + ": " + QString::fromUtf8(e.what()));
        // Every early return calls done(false), so the queue keeps moving.
        return done(false);
    }
    if (!ids) {
        LogUtil::error(kUsbServiceTag, "getVidPid failed for path: " + path);
        return done(false);
    }
    const int vid = ids->value("vid").toInt(), pid = ids->value("pid").toInt();
    bool allowed = std::any_of(_allowedDeviceIdentifiers().begin(), _allowedDeviceIdentifiers().end(),
                               [&](const UsbIdentity& id) { return id.vid == vid && id.pid == pid; });
    if (!allowed) {
        LogUtil::error(kUsbServiceTag,
                       QStringLiteral("Device not allowed: %1 with VID: %2 PID: %3").arg(path).arg(vid).arg(pid));
        return done(false);
    }
    // A leased path is parked in waitingForLease_, and the lease listener re-reports it when the
    // last lease ends. done(false) lets the queue go on in the meantime.
    if (PortLeases::isLeased(path)) {
        LogUtil::warning(kUsbServiceTag,
                         "Device " + path + " is held by a transfer; identified when the transfer ends");
        if (!waitingForLease_.contains(path)) waitingForLease_.append(path);
        return done(false);
    }
    try {
        LogUtil::info(kUsbServiceTag, "Closing USB device: " + path);
        // Any descriptor held before the exchange is closed first. A failure here is only logged,
        // and identification goes on.
        NativeUsbUtil::close(path).waitForFinished();
        LogUtil::info(kUsbServiceTag, "Finish Closed USB device: " + path);
    } catch (const std::exception& e) {
        LogUtil::error(kUsbServiceTag, "Error closing USB device: " + QString::fromUtf8(e.what()));
    }

    // This is a shared holder because finish must close the port before the port exists. It is
    // filled right after the ReceivePort is created.
    auto self = std::make_shared<QPointer<ReceivePort>>();
    auto finish = [this, self, path, done](const QVariantMap& message) {
        closePort(*self);
        QVariant device = message.value(QStringLiteral("device"));
        if (!device.isValid()) {
            LogUtil::error(kUsbServiceTag, "Device attach failed for path: " + path);
            return done(false);
        }
        DeviceInfo info = device.value<DeviceInfo>();
        LogUtil::info(kUsbServiceTag, "Received result: " + info.toString());
        // The flag is checked after the worker has ended, so a detach during the exchange drops
        // even a record that parsed correctly.
        if (headRemoved_) {
            LogUtil::warning(kUsbServiceTag,
                             "Device " + path + " was detached during its identification; result dropped");
            return done(false);
        }
        listDevice(info);
        done(true);
    };
    auto* port = new ReceivePort(
        [finish](const QVariant& message) {
            // Worker log records go to the main log listener. Any other message whose kind is not
            // "result" is ignored.
            if (LogUtil::isIsolateMessageLogType(message)) return LogUtil::mainIsolateReceivePortListener(message);
            QVariantMap map = message.toMap();
            if (map.value(QStringLiteral("kind")) == kResultKind) finish(map);
        },
        this);
    *self = port;
    SendPort reply = port->sendPort();
    // The wait is copied so the worker thread never reads timing_. The worker gets only a SendPort
    // copy for its replies.
    const int retryWaitMs = timing_.identifyRetryWaitMs;
    // The end callback passed to WorkerThread::start decrements this count again.
    ++workers_;
    WorkerThread::start(
        QStringLiteral("UsbService attach"),
        [reply, path, retryWaitMs] { reply.send(resultMessage(handleDeviceAttached(reply, path, retryWaitMs))); },
        [this] { --workers_; });
}

void UsbService::listDevice(const DeviceInfo& info) {
    DeviceState& state = DeviceState::shared();
    auto record = std::make_shared<DeviceInfo>(info);
    QList<DeviceInfoPtr> list = state.deviceList();
    // Records are matched by path, so a re-identified recorder replaces its old entry in place and
    // keeps its position.
    auto it = std::find_if(list.begin(), list.end(), [&](const DeviceInfoPtr& d) { return d->path == info.path; });
    if (it != list.end())
        *it = record;
    else
        list.append(record);
    state.updateDeviceList(list);
    // The recorder is selected only when this listing makes the list exactly one entry long.
    if (list.size() == 1) state.updateSelectedDevice(record);
    LogReportUtils::deviceReportLog(UserInfo::instance().phone, QStringLiteral("FD2503002001"), record->model,
                                    record->sn);
}

std::optional<DeviceInfo> UsbService::handleDeviceAttached(const SendPort& port, const QString& path, int retryWaitMs) {
    // The trace id prefixes every log line of this identification, including those of the host
    // exchanges.
    const QString trace = NativeUsbUtil::newTraceId();
    auto info = [&](const QString& text) { LogUtil::isolateInfo(port, kWorkerTag, "[" + trace + "] " + text); };
    auto warning = [&](const QString& text) { LogUtil::isolateWarning(port, kWorkerTag, "[" + trace + "] " + text); };
    auto error = [&](const QString& text) { LogUtil::isolateError(port, kWorkerTag, "[" + trace + "] " + text); };
    try {
        info("attached for device: " + path);
        if (isBlockedPath(path)) {
            warning("blocked device path matched blacklist: " + path);
            return std::nullopt;
        }
        const QString frame = commandFrame(62001);
        info(QStringLiteral("begin get device info......"));
        std::optional<QString> answer;
        // Each try sleeps retryWaitMs even after a good answer. With 3 tries and 500 ms, a silent
        // recorder costs at least 1.5 s plus the exchanges. A stop request during a sleep ends the
        // identification with nothing.
        for (int attempt = 0; attempt < kIdentifyTries; ++attempt) {
            info(QStringLiteral("get device info, retry time: %1, request: %2").arg(attempt).arg(frame));
            answer = NativeUsbUtil::sendUsbHexDataAndClose(path, frame, trace).result();
            if (!WorkerThread::sleepUnlessStopped(retryWaitMs)) return std::nullopt;
            if (answer && !answer->isEmpty()) break;
        }
        info("get device info, result: " + answer.value_or(QStringLiteral("null")));
        // No answer from the host and an empty answer are told apart: the first gives up quietly,
        // the second is logged as an error.
        if (!answer) {
            info("get device info, device is not result! path: " + path);
            return std::nullopt;
        }
        info("after get device info, path: " + path + ", response hex data: " + *answer);
        if (answer->isEmpty()) {
            error(QStringLiteral("begin: device handshake failure, because device is not response!"));
            return std::nullopt;
        }
        std::optional<json> device = ProtocolUtil::getJsonDataFromHex(*answer);
        if (!device) {
            error(QStringLiteral("device info refused: the answer of %1 hex digits is no readable frame, path: %2")
                      .arg(answer->size())
                      .arg(path));
            return std::nullopt;
        }

        // Battery trouble never fails the identification; charge simply stays 0. An unparsable
        // battery answer also leaves it at 0 without an error.
        int charge = 0;
        try {
            QString batteryHex =
                NativeUsbUtil::sendUsbHexDataAndClose(path, commandFrame(62014), trace).result().value_or(QString());
            info("获取设备电量信息 result: " + batteryHex);
            std::optional<json> battery = ProtocolUtil::getJsonDataFromHex(batteryHex);
            if (battery) {
                // batCap must be an integer. Otherwise the throw is caught below, and the error
                // text is logged.
                if (!battery->contains("batCap") || !(*battery)["batCap"].is_number_integer())
                    throw std::runtime_error("\"batCap\" is missing or not an integer");
                charge = DeviceInfo::batteryPercent(DeviceInfo::integerField(*battery, "batCap"));
            }
            info("电量信息 " + jsonText(battery));
        } catch (const std::exception& e) {
            charge = 0;
            error(QStringLiteral("获取设备电量信息失败: ") + QString::fromUtf8(e.what()));
        }

        DeviceInfo record;
        record.path = path;
        record.sn = DeviceInfo::textField(*device, "sn");
        record.version = DeviceInfo::textField(*device, "otaVersion");
        const QString fwVersion = DeviceInfo::textField(*device, "fwVersion");
        record.name = DeviceInfo::textField(*device, "bleName");
        // Negative storage values are clamped to 0.
        record.storageTotal = std::max<qint64>(0, DeviceInfo::integerField(*device, "storageTotal"));
        record.storageUsed = std::max<qint64>(0, DeviceInfo::integerField(*device, "storageUsed"));
        record.useBattery = charge;
        info(QStringLiteral(
                 "device info: path=%1, name=%2 sn=%3, otaVersion=%4, fwVersion=%5, storageTotal=%6, storageUsed=%7")
                 .arg(path, record.name, record.sn, record.version, fwVersion)
                 .arg(record.storageTotal)
                 .arg(record.storageUsed));
        info("successfully retrieved device info from " + path + ", sending back to main");
        return record;
    } catch (const std::exception& e) {
        error("exception in handleDeviceAttached for " + path + ": " + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

void UsbService::handleDeviceDetached(const QString& path) {
    DeviceState& state = DeviceState::shared();
    QList<DeviceInfoPtr> list = state.deviceList();
    // Removing an absent path leaves the list as it was, but it is still written back.
    list.removeIf([&](const DeviceInfoPtr& d) { return d->path == path; });
    state.updateDeviceList(list);
    DeviceInfoPtr selected = state.selectedDevice();
    if (!selected || selected->path != path) return;
    // The selection moves to the first remaining recorder, or to nullptr when none is left.
    state.updateSelectedDevice(list.isEmpty() ? nullptr : list.first());
}

QVariantMap UsbService::readBattery(const QString& path) {
    int useBattery = 0;
    qint64 storageUsed = 0;
    try {
        QString hex = NativeUsbUtil::sendUsbHexDataAndClose(path, commandFrame(62014), NativeUsbUtil::newTraceId())
                          .result()
                          .value_or(QString());
        if (std::optional<json> answer = ProtocolUtil::getJsonDataFromHex(hex)) {
            // Here batCap gets no integer check of its own. Any exception resets both values to 0,
            // even one that was already read.
            useBattery = DeviceInfo::batteryPercent(DeviceInfo::integerField(*answer, "batCap"));
            storageUsed = std::max<qint64>(0, DeviceInfo::integerField(*answer, "storageUsed"));
        }
    } catch (const std::exception&) {
        useBattery = storageUsed = 0;
    }
    return {{QStringLiteral("useBattery"), useBattery}, {QStringLiteral("storageUsed"), storageUsed}};
}

QFuture<void> UsbService::updateDeviceBattery(DeviceInfoPtr device) {
    auto promise = std::make_shared<QPromise<void>>();
    // The future stays running until the port's first message finishes the promise. The early
    // returns below finish it at once.
    promise->start();
    QFuture<void> future = promise->future();
    if (!device) {
        promise->finish();
        return future;
    }
    if (PortLeases::isLeased(device->path)) {
        LogUtil::info(kUsbServiceTag,
                      "Battery update of " + device->path + " skipped: the port is in use by a transfer");
        promise->finish();
        return future;
    }
    auto self = std::make_shared<QPointer<ReceivePort>>();
    auto* port = new ReceivePort(
        [self, device, promise](const QVariant& message) {
            QVariantMap values = message.toMap();
            // A zero means "leave unchanged". For example, an answer of useBattery 0 and
            // storageUsed 1234 updates only storageUsed.
            if (qint64 storage = values.value(QStringLiteral("storageUsed")).toLongLong())
                device->storageUsed = storage;
            if (int battery = values.value(QStringLiteral("useBattery")).toInt()) device->useBattery = battery;
            LogUtil::info(
                kUsbServiceTag,
                QStringLiteral("Spawning isolate for device battery update: %1 useBattery: %2, storageUsed: %3")
                    .arg(device->path)
                    .arg(device->useBattery)
                    .arg(device->storageUsed));
            // The port is closed after its first message, so the promise is finished once.
            closePort(*self);
            promise->finish();
        },
        this);
    *self = port;
    SendPort reply = port->sendPort();
    // The worker gets a copy of the path and never touches the shared DeviceInfo.
    const QString path = device->path;
    ++workers_;
    WorkerThread::start(
        QStringLiteral("updateDeviceBattery isolate"), [reply, path] { reply.send(readBattery(path)); },
        [this] { --workers_; });
    return future;
}

void UsbService::_fixStuckTransfers() {
    try {
        QList<ProjectInfo> stuck = DatabaseUtil::findProjectsByTransferProgress();
        LogUtil::info(kUsbServiceTag, QStringLiteral("_fixStuckTransfers found %1 stuck projects").arg(stuck.size()));
        for (const ProjectInfo& project : stuck) {
            // Each returned project gets transferProgress -1. An exception stops the loop and
            // leaves the projects after it unchanged.
            DatabaseUtil::updateProjectAttributes(project.id, {.transferProgress = -1});
            LogUtil::info(kUsbServiceTag,
                          QStringLiteral("Reset stuck project [id: %1] to transfer failed").arg(project.id));
        }
    } catch (const std::exception& e) {
        LogUtil::error(kUsbServiceTag, "_fixStuckTransfers failed: " + QString::fromUtf8(e.what()));
    }
}

}  // namespace app
