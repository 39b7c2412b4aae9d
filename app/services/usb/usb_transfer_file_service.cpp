/*
 * Copies one project's mono WAV audio to the selected recorder on a worker thread, and applies the
 * worker's messages on the event loop as log lines, database column updates, toasts and dialogs.
 * send builds a CopyRun whose complete and fail callbacks both end in one settle step. It then
 * checks the device and the project's files and binds the abort handles. Finally it waits in
 * startWhenPathFree until no earlier worker remains on the recorder path before startWorker
 * launches a new one. Per-path worker counts, waiting lists and port leases let an aborted copy's
 * worker close the port before the next copy opens it. A device list change aborts each bound copy
 * whose path has disappeared.
 */
#include "usb_transfer_file_service.h"

#include <QPromise>

#include "port_leases.h"
#include "reply_channel.h"
#include "store/device_state.h"
#include "utils/database_util.h"
#include "utils/dialog_utils.h"
#include "utils/log_util.h"
#include "utils/message_port.h"
#include "utils/native_application_util.h"
#include "utils/native_usb_util.h"
#include "utils/toast_util.h"
#include "utils/worker_thread.h"

namespace app {
namespace {

const QString kUsbTransferFileServiceTag = QStringLiteral("usbTransferFileService");

// Column updates of the transfer fields; a failing write is logged, never thrown at a message.
void writeAttributes(int64_t projectId, const ProjectTransferAttributes& attributes) {
    try {
        DatabaseUtil::updateProjectAttributes(projectId, attributes);
    } catch (const std::exception& e) {
        LogUtil::error(
            kUsbTransferFileServiceTag,
            QStringLiteral("updateProjectAttributes failed for project %1: %2").arg(projectId).arg(e.what()));
    }
}

// The background activity keeps the system awake during a copy; without the host the copy
// still runs.
QFuture<void> backgroundTask(bool begin) {
    try {
        return begin ? BackgroundActivityUtil::beginBackgroundTask() : BackgroundActivityUtil::endBackgroundTask();
    } catch (const std::exception& e) {
        LogUtil::error(kUsbTransferFileServiceTag, QStringLiteral("background activity unavailable: ") + e.what());
        // A ready future keeps the then-chains in send and settle running, so neither the copy's
        // start nor its completion is skipped when the host throws.
        return QtFuture::makeReadyFuture();
    }
}

QString abortText(int64_t projectId) { return QStringLiteral("projectId:%1 transfer aborted").arg(projectId); }

}  // namespace

// A handle binds once for its life and is never unbound, so isBound stays true after its copy ends
// and send rejects the handle from then on.
bool UsbTransferFileAbortController::bind(std::shared_ptr<CopyRun> run) {
    if (run_) return false;
    run_ = std::move(run);
    return true;
}

QFuture<void> UsbTransferFileAbortController::abort() {
    // The local owner keeps the run alive for the whole call, because fail and settle may drop the
    // other references to it.
    std::shared_ptr<CopyRun> run = run_;
    if (!run) {
        // An unbound handle only records the cancellation; no database state is written and
        // nothing waits.
        cancelled_ = true;
        return QtFuture::makeReadyFuture();
    }
    LogUtil::error(QStringLiteral("UsbTransferFileAbortController"), abortText(run->projectId));
    // Only the first abort closes the port and stops the worker; a repeated abort still rewrites
    // the attributes and returns the same workerEnded future.
    if (!run->aborted) {
        run->aborted = true;
        if (run->port) run->port->close();  // nothing more from this copy is applied
        WorkerThread::stop(run->worker);
    }
    // Defaults to -1; a failed lookup also leaves -1. Example: a project stored with
    // transferProgress 2 keeps 2, with percent and speed reset to 0.
    int64_t state = -1;
    try {
        if (auto project = DatabaseUtil::findProjectById(run->projectId); project && project->transferProgress == 2)
            state = 2;
    } catch (const std::exception& e) {
        LogUtil::error(kUsbTransferFileServiceTag, QStringLiteral("findProjectById failed: ") + e.what());
    }
    writeAttributes(run->projectId, {.transferPercent = 0, .transferProgress = state, .transferSpeedBps = 0});
    // The finished flag keeps a copy that already completed or failed from being failed a second
    // time.
    if (!run->finished) run->fail(abortText(run->projectId));
    // A worker that never started has nothing to wait for.
    const QFuture<void> ended = run->workerEnded->future();
    return ended.isStarted() ? ended : QtFuture::makeReadyFuture();
}

UsbTransferFileService& UsbTransferFileService::instance() {
    static UsbTransferFileService* service = new UsbTransferFileService();  // lives for the process
    return *service;
}

UsbTransferFileService::UsbTransferFileService() {
    // Each change of the device list runs the disconnect check, so copies whose recorder has
    // vanished are aborted.
    connect(&DeviceState::shared(), &DeviceState::deviceListChanged, this,
            &UsbTransferFileService::onDeviceListChanged);
}

QFuture<int> UsbTransferFileService::send(const ProjectInfo& project,
                                          std::shared_ptr<UsbTransferFileAbortController> handle) {
    // The promise is started at once and its future is returned before any work, so every later
    // outcome arrives through this future.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    QFuture<int> future = promise->future();
    // A caller's handle that already serves a copy makes send fail at once; no run is created and
    // nothing is registered.
    if (handle && handle->isBound()) {
        promise->setException(std::make_exception_ptr(TransferError("the abort handle already serves a copy")));
        promise->finish();
        return future;
    }
    // own is the service's private controller. Keeping it in handles_ makes isTransferring true
    // from here until settle, and lets a device loss abort the copy once it is bound and has a
    // path.
    auto run = std::make_shared<CopyRun>();
    run->projectId = project.id;
    auto own = std::make_shared<UsbTransferFileAbortController>();
    handles_.append(own);

    // Every end: forget the handle, end the background activity, then complete.
    // The run keeps these callbacks, so they hold it and its handle only weakly: whoever calls
    // them holds the run, and a finished run is let go with its last holder.
    auto settle = [this, weakRun = std::weak_ptr(run),
                   weakOwn = std::weak_ptr(own)](std::function<void()> finishPromise) {
        std::shared_ptr<CopyRun> run = weakRun.lock();
        // Whichever of complete or fail comes first wins; a later call returns here without
        // touching the promise.
        if (!run || run->finished) return;
        run->finished = true;
        if (run->port) {
            run->port->close();
            // The port is deleted later rather than now because this may run inside that port's
            // own message callback.
            run->port->deleteLater();
        }
        if (auto own = weakOwn.lock()) handles_.removeAll(own);
        // The promise finishes and copyEnded is emitted only after the background activity has
        // ended, so waiters on either see the activity already released.
        backgroundTask(false).then(this, [this, run, finishPromise] {
            finishPromise();
            emit copyEnded(run->projectId);
        });
    };
    run->complete = [settle, promise](int code) {
        settle([promise, code] {
            promise->addResult(code);
            promise->finish();
        });
    };
    // A failure also stops the worker, so a worker that reported an error or was aborted does no
    // further steps.
    run->fail = [settle, promise, weakRun = std::weak_ptr(run)](const QString& error) {
        LogUtil::error(kUsbTransferFileServiceTag, "send error! e: " + error);
        if (auto run = weakRun.lock()) WorkerThread::stop(run->worker);
        settle([promise, error] {
            promise->setException(std::make_exception_ptr(TransferError(error.toStdString())));
            promise->finish();
        });
    };

    backgroundTask(true).then(this, [this, project, run, own, handle] {
        if (run->finished) return;  // aborted meanwhile
        // A handle aborted before it was bound ends up here: the copy fails with the abort text
        // before any file lookup.
        if (handle && handle->isCancelled()) return run->fail(abortText(project.id));
        DeviceInfoPtr device = DeviceState::shared().selectedDevice();
        if (!device) {
            LogUtil::error(kUsbTransferFileServiceTag, QStringLiteral("init, device is null"));
            writeAttributes(project.id, {.transferProgress = -1});
            // A missing device is not an exception: the future yields kStopped and the project is
            // stored with -1.
            return run->complete(kStopped);
        }
        QList<FileInfo> files;
        try {
            files = DatabaseUtil::findByProjectInfoId(project.id);
        } catch (const std::exception& e) {
            // A database error becomes the future's TransferError, carrying the exception text.
            return run->fail(QString::fromUtf8(e.what()));
        }
        if (files.isEmpty()) {
            LogUtil::info(kUsbTransferFileServiceTag,
                          QStringLiteral("send, project file is empty, return. projectInfoId: %1").arg(project.id));
            writeAttributes(project.id, {.transferProgress = -1});
            // A project with no files resolves to kNoWavFile, the same code used when no mono WAV
            // is found below.
            return run->complete(kNoWavFile);
        }
        // Picks the first file whose type is audio with audio type mono_wav; any other files of
        // the project are ignored.
        auto wav = std::find_if(files.begin(), files.end(), [](const FileInfo& f) {
            return f.fileType == "audio" && f.audioType == QStringLiteral("mono_wav");
        });
        if (wav == files.end()) {
            writeAttributes(project.id, {.transferProgress = -1});
            return run->complete(kNoWavFile);
        }
        // own is always fresh here, so its bind succeeds; the caller's handle is bound too so its
        // abort reaches the same run.
        own->bind(run);
        if (handle) handle->bind(run);
        // A copy aborted just before still closes its port when its worker ends: the next copy on
        // that path opens it only after that.
        const QString path = device->path, wavPath = wav->filePath;
        startWhenPathFree(path, [this, project, path, wavPath, run] {
            // The run may have been aborted while it waited for the path; in that case no worker
            // is started.
            if (!run->finished) startWorker(project, path, wavPath, run);
        });
    });
    return future;
}

void UsbTransferFileService::startWorker(const ProjectInfo& project, const QString& path, const QString& wavPath,
                                         const std::shared_ptr<CopyRun>& run) {
    // The path is set only now, so the disconnect check ignores a copy until its worker is about
    // to start.
    run->path = path;
    std::weak_ptr<CopyRun> weak = run;
    // The port holds the run weakly: once the run is gone, messages still arriving from the worker
    // are dropped.
    auto* port = new ReceivePort(
        [this, weak](const QVariant& message) {
            if (auto current = weak.lock()) handleMessage(current, message);
        },
        this);
    run->port = port;
    IsolateTransferParams params{port->sendPort(),
                                 path,
                                 project.id,
                                 project.fileName,
                                 project.transferProgress,
                                 project.createTime.toLocalIso8601(),
                                 wavPath};
    // The lease and the per-path count are taken before the worker starts and are given back in
    // its end callback below.
    PortLeases::acquire(path);
    ++workersOnPath_[path];
    // abort returns this future, so a waiter resumes only after the end callback has finished it.
    run->workerEnded->start();
    TransferTiming timing = timing_;
    run->worker = WorkerThread::start(
        QStringLiteral("UsbFileTransferService"), [params, timing] { IsolatedTransfer::entry(params, timing); },
        [this, run, path] {
            // An aborted copy's port stays open where the worker stopped: close this copy's own path.
            if (run->aborted) NativeUsbUtil::close(path).waitForFinished();
            // This is finished before the lease is released and waiting copies start, so an
            // abort's waiter is let through as soon as the port is closed.
            run->workerEnded->finish();
            PortLeases::release(path);
            // Only when the last worker on the path ends is the entry removed and every start
            // queued for the path run, in the order they were queued.
            if (--workersOnPath_[path] > 0) return;
            workersOnPath_.remove(path);
            for (const auto& start : waitingForPath_.take(path)) start();
        });
}

void UsbTransferFileService::startWhenPathFree(const QString& path, std::function<void()> start) {
    // A path with no running worker has a count of 0 (value() gives 0 for a missing key), so the
    // start runs at once.
    if (workersOnPath_.value(path) == 0) return start();
    waitingForPath_[path].append(std::move(start));
}

void UsbTransferFileService::handleMessage(const std::shared_ptr<CopyRun>& run, const QVariant& message) {
    // Messages that arrive after the copy has finished or been aborted are ignored, including ones
    // already queued.
    if (run->finished || run->aborted) return;
    // A list is a frame of several messages; each is handled recursively in order, and the flags
    // are checked again for each one.
    if (message.typeId() == QMetaType::QVariantList) {  // the messages of a frame, in order
        for (const QVariant& one : message.toList()) handleMessage(run, one);
        return;
    }
    const QVariantMap map = message.toMap();
    // A map without a type, which includes any non-map message, is ignored.
    if (!map.contains("type")) return;
    const QString text = map.value("message").toString();
    switch (IsolateMessageType(map.value("type").toInt())) {
    case IsolateMessageType::logInfo: LogUtil::info(kUsbTransferFileServiceTag, text); break;
    case IsolateMessageType::logWarning: LogUtil::warning(kUsbTransferFileServiceTag, text); break;
    case IsolateMessageType::logError: LogUtil::error(kUsbTransferFileServiceTag, text); break;
    case IsolateMessageType::updateProject:
        // The project id comes from the message itself, not from the run.
        writeAttributes(map.value("projectId").toLongLong(),
                        {.transferProgress = map.value("transferProgress").toLongLong()});
        break;
    case IsolateMessageType::showToast: ToastUtil::showWarning(text); break;
    case IsolateMessageType::showDialog: {
        // Each dialog choice sends its answer back to the worker through the reply channel:
        // onCancel, onKeepBoth or onReplace.
        ReplyChannel reply = map.value("responsePort").value<ReplyChannel>();
        DialogUtils::showCommonDialog(
            text, [reply] { reply.send("onCancel"); }, [reply] { reply.send("onKeepBoth"); },
            [reply] { reply.send("onReplace"); });
        break;
    }
    // The worker's result ends the copy: on success the future yields the worker's code, otherwise
    // it fails with the worker's error text.
    case IsolateMessageType::result:
        if (map.value("success").toBool())
            run->complete(map.value("result").toInt());
        else
            run->fail(map.value("error").toString());
        break;
    case IsolateMessageType::updateProgressPercent:
        // Percent and speed updates write only their own column, leaving transferProgress
        // untouched.
        writeAttributes(run->projectId, {.transferPercent = map.value("percent").toLongLong()});
        break;
    case IsolateMessageType::updateSpeedBps:
        writeAttributes(run->projectId, {.transferSpeedBps = map.value("speedBps").toLongLong()});
        break;
    }
}

void UsbTransferFileService::onDeviceListChanged() {
    QStringList present;
    for (const DeviceInfoPtr& device : DeviceState::shared().deviceList()) present << device->path;
    QList<std::shared_ptr<UsbTransferFileAbortController>> lost;
    for (const auto& handle : handles_)
        if (handle->run_ && !handle->run_->path.isEmpty() && !present.contains(handle->run_->path)) lost << handle;
    if (lost.isEmpty()) return;
    LogUtil::info(kUsbTransferFileServiceTag, QStringLiteral("Device disconnected, cleaning up transfer tasks."));
    // Lost handles are taken out of handles_ before any abort runs, so isTransferring is already
    // false while the aborts proceed.
    for (const auto& handle : lost) handles_.removeAll(handle);
    for (const auto& handle : lost) handle->abort();
    ToastUtil::showWarning(QStringLiteral("设备连接异常，文件传输中断。"));
}

}  // namespace app
