/*
 * Streams live PCM audio from the host to the selected recorder for one project, and each object
 * is usable for a single stream. init opens the port and takes a lease, then asks the recorder
 * about the file with command 72034, possibly through a name-clash dialog. It then handshakes with
 * 72028 ctrl 0 and starts a PcmSendWorker thread. send gathers audio into kChunkSize chunks in a
 * bounded ring buffer. loopSend hands the chunks to the worker one at a time, and each result
 * message triggers the next. pause and resume queue ctrl 1 and 2 through the worker. end, exit and
 * abandon all drain through shutdown, then end sends ctrl 3, exit sends ctrl 4 and abandon sends
 * nothing. Counters feed the end check and the summary log.
 */
#include "usb_transfer_pcm_service.h"

#include <QPromise>
#include <QTimer>

#include "l10n/app_localizations.h"
#include "models/usb/protocol_util.h"
#include "pcm_send_worker.h"
#include "port_leases.h"
#include "recorder_answer.h"
#include "store/device_state.h"
#include "utils/database_util.h"
#include "utils/dialog_utils.h"
#include "utils/file_util.h"
#include "utils/guarded_future.h"
#include "utils/log_util.h"
#include "utils/native_usb_util.h"
#include "utils/toast_util.h"

namespace app {
namespace {

using json = nlohmann::ordered_json;
const QString kUsbTransferPcmServiceTag = QStringLiteral("usbTransferPcmService");
// sendUsbHexData results are compared with this string; any other text, including an exception
// message, counts as a failed write.
const QString kPcmSuccess = QStringLiteral("REAL_SUCCESS");

using recorder_answer::dumpOrNull;
using recorder_answer::jsonOf;
// Yields nullopt when there is no answer or it has no errCode, which never equals 0 in the checks
// below.
std::optional<int> errCode(const std::optional<json>& object) { return recorder_answer::intCode(object, "errCode"); }

template <typename T> QFuture<T> readyPcm(T value) { return QtFuture::makeReadyFuture(value); }

}  // namespace

UsbTransferPcmService::UsbTransferPcmService(QObject* parent) : QObject(parent) {}

// The thread is asked to stop but is not waited for; it deletes itself and its worker once it
// finishes.
UsbTransferPcmService::~UsbTransferPcmService() {
    if (thread_) {
        thread_->requestInterruption();
        thread_->quit();
    }
    // Balances the lease taken in init when the port was never closed through closeDevice.
    if (portOpened_) PortLeases::release(path_);
}

namespace {
void writeProjectProgress(int64_t projectId, int state) {
    try {
        DatabaseUtil::updateProjectAttributes(projectId, {.transferProgress = state});
    } catch (const std::exception& e) {
        LogUtil::error(kUsbTransferPcmServiceTag, QStringLiteral("updateProjectAttributes failed: ") + e.what());
    }
}
}  // namespace

void UsbTransferPcmService::writeProgress(int state) { writeProjectProgress(projectId_, state); }

QFuture<bool> UsbTransferPcmService::init(const ProjectInfo& project, std::function<void()> onExist) {
    // Single use: a second init resolves to false at once, without reading the device or writing
    // progress.
    if (used_) return readyPcm(false);
    used_ = true;
    device_ = DeviceState::shared().selectedDevice();
    if (!device_) {
        LogUtil::error(kUsbTransferPcmServiceTag, QStringLiteral("init, device is null"));
        return readyPcm(false);
    }
    path_ = device_->path;
    projectId_ = project.id;
    // The sanitized name is used as "<name>.pcm" in every command and control task.
    safeName_ = FileUtil::sanitizeFileName(project.fileName);
    recorderTime_ = project.createTime.toLocalIso8601();
    onExist_ = std::move(onExist);
    // Progress 1 is stored before the port is opened; any failure below overwrites it with -1.
    writeProgress(1);

    LogUtil::info(kUsbTransferPcmServiceTag, "_openDevice, try open usb port, path: " + path_);
    bool opened = false;
    try {
        // Blocks the event loop until the native open answers; an exception counts as not opened.
        opened = NativeUsbUtil::open(path_).result();
    } catch (const std::exception& e) {
        LogUtil::error(kUsbTransferPcmServiceTag, QStringLiteral("_openDevice failed: ") + e.what());
    }
    // Shared failure path: stores -1, closes the port and returns false. The lease is released
    // only if it was taken.
    auto fail = [this] {
        writeProgress(-1);
        closeDevice();  // a failed start leaves no port open
        return false;
    };
    if (!opened) {
        LogUtil::warning(kUsbTransferPcmServiceTag, QStringLiteral("_openDevice, usb open failure!"));
        return readyPcm(fail());
    }
    // portOpened_ is set together with the lease, so closeDevice and the destructor release the
    // lease exactly once.
    portOpened_ = true;
    PortLeases::acquire(path_);
    // The question can outlive the stream (its screen ends the recording while it is open): the
    // start then ends as refused.
    return thenWhileAlive(judgeStatus(), this, [this, fail](bool statusOk) {
        // Ended, abandoned or exited while the question was open: the start is refused.
        if (closing_ || !statusOk || !deviceHandshake()) return fail();
        // The start time and reset counters begin a fresh stream, and the summary measures its
        // duration from here.
        start_ = std::chrono::steady_clock::now();
        running_ = true;
        sending_ = false;
        ringBuffer_.clear();
        counters_ = Counters();
        startWorker();
        LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("init successful."));
        return true;
    });
}

// Outcomes by code: 0 proceeds and 1 refuses, with a toast and the onExist callback. 2 returns the
// name-clash dialog's future. Any other code proceeds, so a code of 5 or a missing errCode (-1)
// also starts the stream.
QFuture<bool> UsbTransferPcmService::judgeStatus() {
    int code = -1;
    if (!judgeStatusSync(&code)) return readyPcm(false);
    if (code == 0) {
        LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("_judgeStatus, device response successful"));
        return readyPcm(true);
    }
    if (code == 1) {
        ToastUtil::showWarning(QStringLiteral("结束设备端录制后，开启本次录音"), 2000);
        // The callback is copied and deferred to the event loop, so it runs after init has already
        // resolved false.
        if (onExist_) QTimer::singleShot(0, this, [callback = onExist_] { callback(); });
        return readyPcm(false);
    }
    if (code != 2) return readyPcm(true);
    const QString name = safeName_;
    const int64_t projectId = projectId_;  // the answers may come after the stream is gone
    const QString message = AppLocalizations::current().isChinese()
                                ? QStringLiteral("Orbelle设备已存在名为“") + name +
                                      QStringLiteral("”的文件，你要使用正在传输的文件进行替换吗？")
                                : "The Orbelle device already has a file named '" + name +
                                      "'. Do you want to replace it with the file being transferred?";
    // The dialog's own future becomes judgeStatus's result. Only cancel writes state (-1, using
    // the captured project id), while keep-both and replace only log.
    return DialogUtils::showCommonDialog(
        message,
        [projectId, name] {
            writeProjectProgress(projectId, -1);
            LogUtil::info(kUsbTransferPcmServiceTag, "_judgeStatus, file conflict, onCancel click; fileName: " + name);
        },
        [name] {
            LogUtil::info(kUsbTransferPcmServiceTag,
                          "_judgeStatus, file conflict, onKeepBoth click; fileName: " + name);
        },
        [name] {
            LogUtil::info(kUsbTransferPcmServiceTag, "_judgeStatus, file conflict, onReplace click; fileName: " + name);
        });
}

// The exchange of the status check; false (with -1 stored) when it failed, else the code.
bool UsbTransferPcmService::judgeStatusSync(int* code) {
    json command{{"opt", 72034},
                 {"optNum", ProtocolUtil::randomId()},
                 {"fileName", (safeName_ + ".pcm").toStdString()},
                 {"recorderTime", recorderTime_.toStdString()}};
    LogUtil::info(kUsbTransferPcmServiceTag,
                  "_judgeStatus: begin send 72034 cmd. request: " + QString::fromStdString(command.dump()));
    // An exception's text is stored as the response, so it fails the success comparison below and
    // is logged as a native failure.
    std::optional<QString> sent;
    try {
        sent = NativeUsbUtil::sendUsbHexData(path_, ProtocolUtil::appendRequestData(command)).result();
    } catch (const std::exception& e) {
        sent = QString::fromUtf8(e.what());
    }
    LogUtil::info(kUsbTransferPcmServiceTag,
                  "_judgeStatus: device send response: " + sent.value_or(QStringLiteral("null")));
    if (!sent) {
        LogUtil::error(kUsbTransferPcmServiceTag, QStringLiteral("_judgeStatus: device send no response"));
        writeProgress(-1);
        return false;
    }
    if (*sent != kPcmSuccess) {
        LogUtil::error(kUsbTransferPcmServiceTag, "_judgeStatus, native return failure! result: " + *sent);
        writeProgress(-1);
        return false;
    }
    const QString hex = NativeUsbUtil::readUsbHexData(path_).result();
    LogUtil::info(kUsbTransferPcmServiceTag, "_judgeStatus: device handshake response: " + hex);
    // A reply that does not parse as JSON stores -1 and fails the check, just like a failed write.
    std::optional<json> answer = jsonOf(hex);
    if (!answer) {
        LogUtil::error(kUsbTransferPcmServiceTag, QStringLiteral("_judgeStatus, device response format error!"));
        writeProgress(-1);
        return false;
    }
    LogUtil::info(kUsbTransferPcmServiceTag,
                  "_judgeStatus: send 72034 cmd. response: " + QString::fromStdString(answer->dump()));
    *code = errCode(answer).value_or(-1);
    return true;
}

// The command, including its optNum, is built once, so every retry resends the identical request.
UsbTransferPcmService::Command UsbTransferPcmService::send72028(int ctrl, const QString& tag) {
    json command{{"opt", 72028},
                 {"optNum", ProtocolUtil::randomId()},
                 {"fileName", (safeName_ + ".pcm").toStdString()},
                 {"recorderTime", recorderTime_.toStdString()},
                 {"systemTime", std::to_string(FileUtil::getNowMillisecondsSinceEpochWithUtcOffset())},
                 {"ctrl", ctrl},
                 {"realtime", 1}};
    QString failure;
    try {
        // A failed or non-success write stops at once. Only an empty read is retried: reads on
        // tries 0 and 1 loop again, and the empty read on try 2 gives up, so there are at most
        // three sends.
        for (int retryTime = 0;; ++retryTime) {
            LogUtil::info(kUsbTransferPcmServiceTag,
                          tag + ": begin send 72028 cmd. request: " + QString::fromStdString(command.dump()));
            std::optional<QString> sent =
                NativeUsbUtil::sendUsbHexData(path_, ProtocolUtil::appendRequestData(command)).result();
            LogUtil::info(kUsbTransferPcmServiceTag, tag + QStringLiteral(": ctrl=%1, send response=").arg(ctrl) +
                                                         sent.value_or(QStringLiteral("null")));
            if (!sent) {
                failure = tag + ": device send no response, break process";
                break;
            }
            if (*sent != kPcmSuccess) {
                failure = tag + ": native return failure! result: " + *sent + ", break process";
                break;
            }
            const QString hex = NativeUsbUtil::readUsbHexData(path_).result();
            // Returns with an empty failure even if the reply does not parse; callers then see no
            // errCode and treat it as refused.
            if (!hex.isEmpty()) return {jsonOf(hex), QString()};
            LogUtil::error(kUsbTransferPcmServiceTag,
                           tag + QStringLiteral(": device read no response, retryTime = %1").arg(retryTime));
            if (retryTime + 1 >= 3) {
                failure = tag + ": device read no response after 3 retries, break process";
                break;
            }
        }
    } catch (const std::exception& e) {
        // An exception ends the loop and its text becomes the failure; unlike the messages above,
        // it does not contain "break process".
        failure = QString::fromUtf8(e.what());
    }
    LogUtil::error(kUsbTransferPcmServiceTag, failure);
    return {std::nullopt, failure};
}

bool UsbTransferPcmService::deviceHandshake() {
    Command c = send72028(0, QStringLiteral("_deviceHandshake"));
    if (!c.failure.isEmpty()) return false;
    const bool ok = errCode(c.answer) == 0;
    LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("_deviceHandshake: ") + (ok ? "successful" : "failed") +
                                                 ", response=" + dumpOrNull(c.answer));
    return ok;
}

// send72028 has already logged every failure; only exception texts (without "break process") are
// logged again here with the ctrl value.
bool UsbTransferPcmService::sendCtrl(int ctrl) {
    Command c = send72028(ctrl, QStringLiteral("_sendCtrl"));
    if (!c.failure.isEmpty()) {
        if (!c.failure.contains("break process"))
            LogUtil::error(kUsbTransferPcmServiceTag,
                           QStringLiteral("_sendCtrl error! ctrl=%1, error: ").arg(ctrl) + c.failure);
        return false;
    }
    return errCode(c.answer) == 0;
}

void UsbTransferPcmService::closeDevice() {
    LogUtil::info(kUsbTransferPcmServiceTag, "_closeDevice, try close usb port, path: " + path_);
    try {
        // The close is attempted whether or not the port was opened; only the lease depends on
        // portOpened_.
        NativeUsbUtil::close(path_).waitForFinished();
    } catch (const std::exception& e) {
        LogUtil::error(kUsbTransferPcmServiceTag, QStringLiteral("_closeDevice failed: ") + e.what());
    }
    if (portOpened_) PortLeases::release(path_);
    portOpened_ = false;
}

void UsbTransferPcmService::startWorker() {
    auto* thread = new QThread();
    thread->setObjectName(QStringLiteral("usbSendIsolate"));
    auto* worker = new PcmSendWorker(timing_.chunkTimeoutMs);
    worker->moveToThread(thread);
    // Both directions are queued: tasks run in order on the worker thread, and the worker's
    // messages are applied on this object's thread.
    connect(this, &UsbTransferPcmService::workerTask, worker, &PcmSendWorker::handle, Qt::QueuedConnection);
    connect(worker, &PcmSendWorker::message, this, &UsbTransferPcmService::onWorkerMessage, Qt::QueuedConnection);
    // When the thread finishes, the worker and the thread delete themselves, so the raw pointers
    // kept below must be cleared once the thread is quit.
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread_ = thread;
    worker_ = worker;
    thread->start();
}

void UsbTransferPcmService::onWorkerMessage(const QVariantMap& message) {
    if (LogUtil::isIsolateMessageLogType(message)) return LogUtil::mainIsolateReceivePortListener(message);
    const QString kind = message.value("kind").toString();
    if (kind == "shutdown complete") {
        // exchange clears shutdownDone_ before calling it, so the shutdown deadline timer later
        // sees no pending shutdown and does nothing.
        if (shutdownDone_) std::exchange(shutdownDone_, {})();
        return;
    }
    if (kind != "result") return;
    // Each result answers one chunk handed over; a failed chunk still counts as a packet and also
    // as a lost packet.
    if (withWorker_ > 0) --withWorker_;
    ++counters_.packets;
    const QString text = message.value("text").toString();
    if (message.value("ok").toBool()) {
        LogUtil::info(kUsbTransferPcmServiceTag, "PCM chunk success: " + text);
    } else {
        ++counters_.lostPackets;
        LogUtil::error(kUsbTransferPcmServiceTag, "PCM chunk failed: " + text);
    }
    // Each answer drives the next handover, so at most one chunk is in flight outside pause and
    // shutdown.
    loopSend();
}

// Audio that arrives while paused is the host's and is in its recording (the last blocks of a
// stop after a pause, the first ones after a resume that has not been answered yet): it waits in
// the queue and goes out behind the next resume, or with the rest at the end.
void UsbTransferPcmService::send(const QByteArray& pcm) {
    if (!running_ || closing_) return;
    // With the queue full, the whole incoming buffer is dropped and only its bytes are counted; it
    // never reaches the cache.
    if (int(ringBuffer_.size()) >= kMaxQueuedChunks) {
        counters_.droppedBytes += pcm.size();
        return;
    }
    cacheBuffer_ += pcm;
    // Audio is held until at least kChunkSize bytes have gathered. A cache of 2.5 chunk sizes is
    // then cut into three chunks, the last one partial.
    if (cacheBuffer_.size() < kChunkSize) {
        LogUtil::info(kUsbTransferPcmServiceTag,
                      QStringLiteral("_cacheBuffer not full, _ringBuffer current size: %1, _cacheBuffer size: %2")
                          .arg(ringBuffer_.size())
                          .arg(cacheBuffer_.size()));
        return;
    }
    enqueueCut(std::exchange(cacheBuffer_, {}), true);
    // Starts the loop only when none is running; otherwise the pending answer's loopSend picks the
    // new chunks up.
    if (!sending_) {
        sending_ = true;
        loopSend();
    }
}

// Every piece counts toward totalChunks even when dropped. Only a limited cut drops pieces beyond
// kMaxQueuedChunks, while pause and shutdown pass false and keep all of them.
void UsbTransferPcmService::enqueueCut(QByteArray bytes, bool limited) {
    for (qsizetype offset = 0; offset < bytes.size(); offset += kChunkSize) {
        ++counters_.totalChunks;
        if (limited && int(ringBuffer_.size()) >= kMaxQueuedChunks) {
            ++counters_.droppedChunks;
            continue;
        }
        ringBuffer_.push_back(bytes.mid(offset, kChunkSize));
        counters_.queueHighWater = std::max(counters_.queueHighWater, int(ringBuffer_.size()));
    }
}

void UsbTransferPcmService::handOver(const QByteArray& chunk) {
    ++withWorker_;
    emit workerTask(PcmSendWorker::sendTask(path_, chunk));
}

void UsbTransferPcmService::loopSend() {
    // Chunks handed over together (at a pause) are answered first; their results come back here.
    if (withWorker_ > 0 && worker_ && !shutdownDone_) return;
    if (running_ && !paused_ && !ringBuffer_.empty() && worker_ && !shutdownDone_) {
        QByteArray chunk = std::move(ringBuffer_.front());
        ringBuffer_.pop_front();
        handOver(chunk);
        return;
    }
    // The loop goes idle when paused, stopped, drained or shutting down; the next send or resume
    // restarts it.
    sending_ = false;
}

void UsbTransferPcmService::pause() {
    if (closing_) return;  // the end hands over the rest; no pause may come between it and the end command
    // paused_ is set even when not running, so a later resume still sends ctrl 2 once the stream
    // is up.
    paused_ = true;
    LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("transfer paused"));
    if (!running_ || !worker_) return;
    // The audio taken so far precedes the pause on the recorder.
    if (!cacheBuffer_.isEmpty()) enqueueCut(std::exchange(cacheBuffer_, {}), false);
    // Every queued chunk is handed to the worker ahead of ctrl 1, so the worker writes them before
    // the pause command.
    while (!ringBuffer_.empty()) {
        handOver(ringBuffer_.front());
        ringBuffer_.pop_front();
    }
    // sending_ stays true while answers are pending, so send and resume do not start a second
    // loop; the last answer's loopSend clears it.
    if (withWorker_ > 0) sending_ = true;
    emit workerTask(PcmSendWorker::ctrlTask(path_, 1, safeName_ + ".pcm", recorderTime_));
}

void UsbTransferPcmService::resume() {
    if (!paused_ || closing_) return;
    paused_ = false;
    LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("transfer resumed"));
    // ctrl 2 is queued behind any chunks still with the worker, and the chunks that waited in the
    // queue follow it through loopSend.
    if (running_ && worker_) emit workerTask(PcmSendWorker::ctrlTask(path_, 2, safeName_ + ".pcm", recorderTime_));
    if (!sending_) {
        sending_ = true;
        loopSend();
    }
}

QFuture<void> UsbTransferPcmService::shutdown() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Without a worker there is nothing to drain, and the future completes immediately.
    if (!worker_) {
        promise->finish();
        return future;
    }
    if (!cacheBuffer_.isEmpty()) enqueueCut(std::exchange(cacheBuffer_, {}), false);
    auto done = [this, promise] {
        ringBuffer_.clear();
        if (thread_) thread_->quit();
        disconnect(this, &UsbTransferPcmService::workerTask, nullptr, nullptr);
        worker_ = nullptr;
        thread_ = nullptr;
        promise->finish();
    };
    // Setting shutdownDone_ before the handover stops loopSend from handing out chunks; everything
    // queued goes to the worker here, ahead of the shutdown task.
    shutdownDone_ = done;
    while (!ringBuffer_.empty()) {
        handOver(ringBuffer_.front());
        ringBuffer_.pop_front();
    }
    emit workerTask(PcmSendWorker::shutdownTask());
    // If the worker never confirms, the deadline finishes the shutdown anyway and marks it timed
    // out, which makes end store -1.
    QTimer::singleShot(timing_.shutdownDeadlineMs, this, [this, done] {
        if (!shutdownDone_) return;
        shutdownDone_ = nullptr;
        shutdownTimedOut_ = true;
        LogUtil::error(
            kUsbTransferPcmServiceTag,
            QStringLiteral("send worker did not confirm its shutdown in %1 ms; the rest of the audio is lost")
                .arg(timing_.shutdownDeadlineMs));
        if (thread_) thread_->requestInterruption();
        done();
    });
    return future;
}

QFuture<bool> UsbTransferPcmService::end() {
    LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("transfer end"));
    // closing_ is set first so that send, pause and resume ignore everything from here on, even
    // when the stream never ran.
    closing_ = true;
    if (!running_) return readyPcm(false);
    paused_ = false;
    return thenWhileAlive(shutdown(), this, [this] {
        end_ = std::chrono::steady_clock::now();
        printSummary();
        // ctrl 3 is sent only while still running; sendCtrl blocks the event loop until the
        // recorder answers or the retries run out.
        const bool accepted = running_ && sendCtrl(3);
        // Example: 100 chunks cut with 99 answered gives packets 99 against totalChunks 100, so an
        // accepted end still stores -1.
        const bool complete = counters_.lostPackets == 0 && counters_.droppedChunks == 0 &&
                              counters_.droppedBytes == 0 && !shutdownTimedOut_ &&
                              counters_.packets == counters_.totalChunks;
        if (accepted && !complete)
            LogUtil::error(kUsbTransferPcmServiceTag, QStringLiteral("transfer end accepted, but audio was lost"));
        writeProgress(accepted && complete ? 2 : -1);
        running_ = false;
        closeDevice();
        return accepted;
    });
}

QFuture<bool> UsbTransferPcmService::exit() {
    closing_ = true;
    paused_ = false;
    return thenWhileAlive(shutdown(), this, [this] {
        // ctrl 4 is sent only while running; the port is closed if it was open, whatever the
        // answer.
        const bool accepted = running_ && sendCtrl(4);
        running_ = false;
        if (portOpened_ || accepted) closeDevice();
        return accepted;
    });
}

QFuture<void> UsbTransferPcmService::abandon() {
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("transfer abandoned, nothing more is sent to the recorder"));
    // Captured before running_ is cleared, so -1 is written only for a stream that had actually
    // started.
    const bool wasRunning = running_;
    closing_ = true;
    paused_ = false;
    running_ = false;  // no further chunk goes to the worker
    ringBuffer_.clear();
    cacheBuffer_.clear();
    return thenWhileAlive(shutdown(), this, [this, wasRunning] {
        if (wasRunning) writeProgress(-1);  // the recorder's copy of the recording is incomplete
        if (portOpened_) closeDevice();
    });
}

void UsbTransferPcmService::printSummary() {
    // Nothing is logged unless both init and end recorded their times.
    if (!start_ || !end_) return;
    const double seconds = std::chrono::duration<double>(*end_ - *start_).count();
    const double lossRate = counters_.packets > 0 ? double(counters_.lostPackets) / counters_.packets * 100.0 : 0.0;
    // Every answered packet is counted as a full chunk. For example, 200 packets at 1024 bytes
    // over 4 s give 50 KB/s.
    const double speed =
        seconds > 0 && counters_.packets > 0 ? counters_.packets * double(kChunkSize) / 1024.0 / seconds : 0.0;
    LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("=== Transfer Summary ==="));
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("[Transfer Summary] Total Chunk: %1").arg(counters_.totalChunks));
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("[Transfer Summary] Total Drop Chunk: %1").arg(counters_.droppedChunks));
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("[Transfer Summary] Total not add Byte: %1").arg(counters_.droppedBytes, 0, 'f', 1));
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("[Transfer Summary] Total packets: %1").arg(counters_.packets));
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("[Transfer Summary] Lost packets: %1").arg(counters_.lostPackets));
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("[Transfer Summary] Loss rate: %1 %").arg(lossRate, 0, 'f', 2));
    LogUtil::info(kUsbTransferPcmServiceTag,
                  QStringLiteral("[Transfer Summary] Duration: %1 s").arg(seconds, 0, 'f', 2));
    LogUtil::info(kUsbTransferPcmServiceTag, QStringLiteral("[Transfer Summary] Speed: %1 KB/s").arg(speed, 0, 'f', 2));
}

}  // namespace app
