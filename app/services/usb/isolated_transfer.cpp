/*
 * Copies a WAV file's audio, minus its 44-byte header, to a recorder over USB on a worker thread,
 * and reports as QVariantMap messages through the reply port. entry builds the object and sends
 * the final result message. execute opens the device, runs judgeStatus and then handshake, streams
 * fixed-size chunks through sendChunk and sendWithRetry, then calls end and closes the device.
 * Log, progress and project-state messages pass through message, which queues frame-time messages
 * in pending_ until flush. A stop request raises Stopped from checkStop, waitMs or the dialog
 * wait, and it reaches entry, which then sends no result message.
 */
#include "isolated_transfer.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <stdexcept>

#include "models/usb/pcm_data.h"
#include "models/usb/protocol_util.h"
#include "recorder_answer.h"
#include "reply_channel.h"
#include "utils/file_util.h"
#include "utils/native_usb_util.h"
#include "utils/worker_thread.h"

namespace app {
namespace {

using json = nlohmann::ordered_json;
// The device's answer to a send must equal this text exactly.
const QString kSuccess = QStringLiteral("REAL_SUCCESS");

QString dump(const json& value) { return QString::fromStdString(value.dump()); }
using recorder_answer::dumpOrNull;
using recorder_answer::intCode;
using recorder_answer::jsonOf;

}  // namespace

// safeName_ is computed once, so both commands and the name-clash question use the same ".pcm"
// name.
IsolatedTransfer::IsolatedTransfer(IsolateTransferParams params, TransferTiming timing)
    : p_(std::move(params)), timing_(timing), safeName_(FileUtil::sanitizeFileName(p_.fileName)) {}

// A result message carries "result" only on success; a failure carries success false and the error
// text.
void IsolatedTransfer::entry(IsolateTransferParams params, TransferTiming timing) {
    // Copied because params is moved into the transfer below.
    SendPort port = params.replyPort;
    auto result = [&](bool success, int code, const QString& error) {
        QVariantMap fields{{"type", int(IsolateMessageType::result)}, {"success", success}, {"error", error}};
        if (success) fields.insert("result", code);
        port.send(fields);
    };
    try {
        // The temporary is destroyed at the end of this statement, or while unwinding, and its
        // destructor flushes pending messages. They therefore reach the port before the result
        // message.
        int code = IsolatedTransfer(std::move(params), timing).execute();
        result(true, code, QString());
    } catch (const Stopped&) {
        // Aborted: the event loop no longer listens.
    } catch (const std::exception& e) {
        result(false, 0, QString::fromUtf8(e.what()));
    } catch (...) {
        result(false, 0, QStringLiteral("unknown failure"));
    }
}

// Returns 20000 when the transfer stops before any data is sent. Once data has started it returns
// 0 even on failure, and reports the failure through updateProject(-1) and logs.
int IsolatedTransfer::execute() {
    info("_openDevice, try open usb port, path: " + p_.devicePath);
    // result() blocks the worker thread until the open completes.
    if (!NativeUsbUtil::open(p_.devicePath).result()) {
        warning(QStringLiteral("_openDevice, usb open failure!"));
        updateProject(-1);
        closeDevice();
        return 20000;
    }
    info("_openDevice, device path: " + p_.devicePath + " already opened.");
    // handshake runs only if judgeStatus returns true. Most of their failure paths send their own
    // updateProject(-1); the cancel answer sends none.
    if (!judgeStatus() || !handshake()) {
        closeDevice();
        return 20000;
    }
    updateProject(1);
    // The clock starts with the data: the status check, an open name-clash question and the
    // handshake are no part of the copy's speed.
    start_ = std::chrono::steady_clock::now();
    try {
        QFile file(p_.filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + p_.filePath + ": " + file.errorString()).toStdString());
        // Skips the header. A file of 44 bytes or less seeks to its end, so the first read is
        // empty and no chunk is sent.
        if (file.size() > kWavHeaderSize)
            file.seek(kWavHeaderSize);
        else
            file.seek(file.size());
        QByteArray buffer;
        // While batching_ is set, log and progress messages wait in pending_ until flushIfDue or a
        // non-frame message hands them over.
        batching_ = true;
        while (!gaveUp_) {
            // Reads in 64 KiB blocks but sends in kChunkSize pieces, carrying the remainder
            // forward. 65536 bytes give 25 chunks (64000 bytes) and leave 1536 in the buffer.
            QByteArray block = file.read(64 * 1024);
            // An empty read means either end of file or an error; file.error() tells them apart.
            if (block.isEmpty()) {
                if (file.error() != QFileDevice::NoError)
                    throw std::runtime_error(("cannot read " + p_.filePath + ": " + file.errorString()).toStdString());
                break;
            }
            buffer += block;
            qsizetype offset = 0;
            for (; buffer.size() - offset >= kChunkSize && !gaveUp_; offset += kChunkSize)
                sendChunk(buffer.mid(offset, kChunkSize));
            // Only the prefix that was sent is removed.
            buffer.remove(0, offset);
        }
        // The final tail is sent as a short chunk, for example 1536 bytes.
        if (!buffer.isEmpty() && !gaveUp_) sendChunk(buffer);
        // Batching is turned off before the flush, so the messages from end() go out at once.
        batching_ = false;
        flush();
        // Also after giving up: the recorder must not be left with an open transfer.
        end();
        // end_ is set only here and in the catch below; printSummary prints nothing without it.
        end_ = std::chrono::steady_clock::now();
        printSummary();
        closeDevice();
        return 0;
    } catch (const Stopped&) {
        throw;
    } catch (const std::exception& e) {
        batching_ = false;
        updateProject(-1);
        end_ = std::chrono::steady_clock::now();
        error(QStringLiteral("send error! e: ") + QString::fromUtf8(e.what()));
        printSummary();
        closeDevice();
        return 0;
    }
}

// waitForFinished blocks until the close is done.
void IsolatedTransfer::closeDevice() {
    info("_closeDevice, try close usb port, path: " + p_.devicePath);
    NativeUsbUtil::close(p_.devicePath).waitForFinished();
}

// First the send must be answered with exactly kSuccess, then the read answer must parse as JSON.
// errCode 0 goes on, and errCode 1 sends a toast and fails. errCode 2 asks the name-clash question
// unless storedTransferProgress is -1. Any other code, or no code, goes on.
bool IsolatedTransfer::judgeStatus() {
    checkStop();
    json command{{"opt", 72034},
                 {"optNum", ProtocolUtil::randomId()},
                 {"fileName", (safeName_ + ".pcm").toStdString()},
                 {"recorderTime", p_.recorderTime.toStdString()}};
    info("_judgeStatus: begin send 72034 cmd. request: " + dump(command));
    std::optional<QString> sent =
        NativeUsbUtil::sendUsbHexData(p_.devicePath, ProtocolUtil::appendRequestData(command)).result();
    info("_judgeStatus: device send response: " + sent.value_or(QStringLiteral("null")));
    if (!sent) {
        error(QStringLiteral("_judgeStatus: device send no response"));
        updateProject(-1);
        return false;
    }
    if (*sent != kSuccess) {
        error("_judgeStatus, native return failure! result: " + *sent);
        updateProject(-1);
        return false;
    }
    QString hex = NativeUsbUtil::readUsbHexData(p_.devicePath).result();
    info("_judgeStatus: device handshake response: " + hex);
    std::optional<json> answer = jsonOf(hex);
    if (!answer) {
        error(QStringLiteral("_judgeStatus, device response format error!"));
        updateProject(-1);
        return false;
    }
    info("_judgeStatus: send 72034 cmd. response: " + dump(*answer));
    std::optional<int> code = intCode(answer, "errCode");
    if (code == 0) {
        info(QStringLiteral("_judgeStatus, device response successful"));
        return true;
    }
    if (code == 1) {
        updateProject(-1);
        message(IsolateMessageType::showToast, {{"message", QStringLiteral("设备正在录音，无法传输")}});
        return false;
    }
    // A missing errCode makes `code != 2` true, so the transfer continues.
    if (code != 2 || p_.storedTransferProgress == -1) return true;

    // The channel travels inside the dialog message, and the event loop answers on it.
    ReplyChannel reply;
    message(IsolateMessageType::showDialog,
            {{"message", QStringLiteral("Orbelle设备已存在名为“") + safeName_ +
                             QStringLiteral("”的文件，你要使用正在传输的文件进行替换吗？")},
             {"responsePort", QVariant::fromValue(reply)}});
    // Blocks until an answer arrives or a stop is requested; nullopt means stopped.
    std::optional<QString> choice = reply.wait([] { return WorkerThread::stopRequested(); });
    if (!choice) throw Stopped();
    if (*choice == "onCancel") {
        info("_judgeStatus, file conflict, onCancel click; fileName: " + safeName_);
        return false;
    }
    // "onKeepBoth" gives keep_old_file 1 and "onReplace" gives 0. Any other answer leaves
    // keepOldFile_ unset, and the transfer still goes on.
    if (*choice == "onKeepBoth" || *choice == "onReplace") {
        keepOldFile_ = *choice == "onKeepBoth" ? 1 : 0;
        info("_judgeStatus, file conflict, " + *choice + " click; fileName: " + safeName_);
    }
    return true;
}

// The command, its optNum and its systemTime stay the same across retries. A send without kSuccess
// fails at once. Only an empty read is retried, without delay, for 3 attempts in all: after the
// third empty read retryTime is 2 and 2 + 1 >= 3. A non-empty read returns even when it is not
// JSON, with answer nullopt and no failure.
IsolatedTransfer::Command IsolatedTransfer::send72028(int ctrl, const QString& tag) {
    const int optNum = ProtocolUtil::randomId();
    const std::string systemTime = std::to_string(FileUtil::getNowMillisecondsSinceEpochWithUtcOffset());
    json command{{"opt", 72028},
                 {"optNum", optNum},
                 {"fileName", (safeName_ + ".pcm").toStdString()},
                 {"recorderTime", p_.recorderTime.toStdString()},
                 {"systemTime", systemTime},
                 {"ctrl", ctrl},
                 {"realtime", 0}};
    // The key is present only after a keep-both or replace answer.
    if (keepOldFile_) command["keep_old_file"] = *keepOldFile_;
    QString failure;
    for (int retryTime = 0;; ++retryTime) {
        checkStop();
        info(tag + ": begin send 72028 cmd. request: " + dump(command));
        std::optional<QString> sent =
            NativeUsbUtil::sendUsbHexData(p_.devicePath, ProtocolUtil::appendRequestData(command)).result();
        info(tag + ": device send response: " + sent.value_or(QStringLiteral("null")));
        if (!sent) {
            failure = tag + ": device send no response, break process";
            break;
        }
        if (*sent != kSuccess) {
            failure = tag + ", native return failure! result: " + *sent + ", break process";
            break;
        }
        QString hex = NativeUsbUtil::readUsbHexData(p_.devicePath).result();
        if (!hex.isEmpty()) {
            if (tag == "_deviceHandshake") info("_deviceHandshake: device handshake response: " + hex);
            return {jsonOf(hex), QString()};
        }
        warning(tag + QStringLiteral(": device read no response, retryTime = %1").arg(retryTime));
        if (retryTime + 1 >= 3) {
            failure = tag + ": device read no response after 3 retries, break process";
            break;
        }
    }
    // Every failure path of the loop logs once and sends state -1 once.
    error(failure);
    updateProject(-1);
    return {std::nullopt, failure};
}

// When intCode gives no value, the comparison with 0 is false, so a missing or unparseable answer
// counts as a rejection.
bool IsolatedTransfer::handshake() {
    Command c = send72028(0, QStringLiteral("_deviceHandshake"));
    if (!c.failure.isEmpty()) return false;
    if (intCode(c.answer, "errCode") == 0) {
        info(QStringLiteral("_deviceHandshake: device handshake successful"));
        return true;
    }
    error("_deviceHandshake, request rejected! response: " + dumpOrNull(c.answer));
    updateProject(-1);
    return false;
}

// Sends ctrl 3. State 2 is sent only when the recorder accepts and no packet was lost or given up.
// A failed exchange returns without another state message, because send72028 already sent -1.
bool IsolatedTransfer::end() {
    Command c = send72028(3, QStringLiteral("_end"));
    if (!c.failure.isEmpty()) return false;
    if (intCode(c.answer, "errCode") != 0) {
        error("end, request rejected! response: " + dumpOrNull(c.answer));
        updateProject(-1);
        return false;
    }
    // The recorder accepted the end, but a file with missing chunks is not a copy.
    if (int missing = lostPackets_ + givenUpPackets_) {
        error(QStringLiteral("end, %1 packets were not delivered, transfer failed").arg(missing));
        updateProject(-1);
        return false;
    }
    updateProject(2);
    return true;
}

// The packet and its bytes are counted before sending, so progress reflects chunks handed over,
// not chunks acknowledged. Any success resets the run of failures. With the default of 8, the
// eighth failure in a row sets gaveUp_.
void IsolatedTransfer::sendChunk(const QByteArray& chunk) {
    checkStop();
    ++packets_;
    bytesHanded_ += chunk.size();
    reportProgress();
    if (sendWithRetry(chunk)) {
        failedInARow_ = 0;
        return;
    }
    if (++failedInARow_ >= timing_.maxFailedChunksInARow) {
        gaveUp_ = true;
        error(QStringLiteral("%1 packets in a row failed, the recorder does not take the data; the rest is not sent")
                  .arg(failedInARow_));
    }
}

// Allows maxRetries + 1 attempts (4 by default). Status 0 returns true. 10000, an empty answer or
// an unreadable answer wait and retry. 10001 retries at once. Any other status counts as given up
// and returns false without waiting. Running out of attempts counts as lost and throws into the
// catch below, which waits and returns false.
bool IsolatedTransfer::sendWithRetry(const QByteArray& chunk) {
    int retry = 0;
    try {
        while (retry <= timing_.maxRetries) {
            checkStop();
            if (retry > 0)
                info(QStringLiteral("_sendWithRetry, retry count: %1, packet size: %2").arg(retry).arg(chunk.size()));
            info(QStringLiteral("send, begin assemble pcmData..."));
            // The frame is rebuilt on each attempt.
            QByteArray frame = PcmData(chunk).toBytes();
            info(QStringLiteral("send, sending..."));
            // Queued messages are handed over before the blocking exchange, at most once per
            // kBatchWindow.
            flushIfDue();
            QString hex = NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(p_.devicePath, frame).result();
            info("send, receive bitmap hex data: " + hex);
            if (hex.trimmed().isEmpty()) {
                warning(QStringLiteral("device returned empty hexResp"));
                ++retry;
                waitMs(timing_.delayedRetryMs);
                continue;
            }
            std::optional<json> answer = ProtocolUtil::getJsonDataFromHex(hex);
            if (!answer) {
                warning(QStringLiteral("send, device response is null, will retry"));
                ++retry;
                waitMs(timing_.delayedRetryMs);
                continue;
            }
            if (!answer->contains("status") || !(*answer)["status"].is_number_integer())
                throw std::runtime_error("the answer's status is missing or not an integer: " + answer->dump());
            int status = (*answer)["status"].get<int>();
            if (status == 0) {
                info(QStringLiteral("send, packet successfully acknowledged by device"));
                return true;
            }
            if (status == 10000) {
                info(QStringLiteral("send, device requested delay retry (status: 10000), will retry after delay"));
                ++retry;
                waitMs(timing_.delayedRetryMs);
                continue;
            }
            if (status == 10001) {
                info(QStringLiteral("send, device requested immediate retry (status: 10001), will retry immediately"));
                ++retry;
                continue;
            }
            error(QStringLiteral("send, unexpected status code: %1, packet transmission failed").arg(status));
            ++givenUpPackets_;
            return false;
        }
        ++lostPackets_;
        error(QStringLiteral("send, max retry count reached, packet transmission failed"));
        throw std::runtime_error("Packet transmission failed after max retries");
    } catch (const Stopped&) {
        throw;
    } catch (const std::exception& e) {
        error(QStringLiteral("_sendWithRetry error: ") + QString::fromUtf8(e.what()));
        if (retry <= timing_.maxRetries) ++givenUpPackets_;  // lost packets were counted above
        // waitMs flushes pending messages before it sleeps.
        waitMs(timing_.delayedRetryMs);
        return false;
    }
}

// The first call always reports; later calls report only when more than progressIntervalMs has
// passed. Speed is bytes handed over per second since start_: 2,560,000 bytes at 2000 ms gives
// 1,280,000. The percent divides by the whole file size, header included, and is clamped to 0–100.
void IsolatedTransfer::reportProgress() {
    const int64_t now = elapsedMs();
    if (lastReportMs_ && now - *lastReportMs_ <= timing_.progressIntervalMs) return;
    const int64_t speed = now > 0 ? std::llround(double(bytesHanded_) / (double(now) / 1000.0)) : 0;
    message(IsolateMessageType::updateSpeedBps, {{"speedBps", qint64(speed)}});
    const qint64 size = QFileInfo(p_.filePath).size();
    const double percent = size > 0 ? double(bytesHanded_) / double(size) * 100.0 : 0.0;
    message(IsolateMessageType::updateProgressPercent,
            {{"percent", int(std::lround(std::clamp(percent, 0.0, 100.0)))}});
    lastReportMs_ = now;
}

// Speed counts every packet as a full kChunkSize, short or failed ones included. The loss rate
// counts only lost packets, not given-up ones: 5 lost of 1000 prints 0.50 %.
void IsolatedTransfer::printSummary() {
    if (!end_) return;
    const double seconds = std::chrono::duration<double>(*end_ - start_).count();
    const double lossRate = packets_ > 0 ? double(lostPackets_) / packets_ * 100.0 : 0.0;
    const double speed = seconds > 0 ? packets_ * double(kChunkSize) / 1024.0 / seconds : 0.0;
    info(QStringLiteral("=== Transfer Summary ==="));
    info(QStringLiteral("[Transfer Summary] Total packets: %1").arg(packets_));
    info(QStringLiteral("[Transfer Summary] Lost packets: %1").arg(lostPackets_));
    info(QStringLiteral("[Transfer Summary] Loss rate: %1 %").arg(lossRate, 0, 'f', 2));
    info(QStringLiteral("[Transfer Summary] Duration: %1 s").arg(seconds, 0, 'f', 2));
    info(QStringLiteral("[Transfer Summary] Speed: %1 KB/s").arg(speed, 0, 'f', 2));
}

// Every message goes into pending_ first, so order is kept. A non-frame message, or any message
// outside batching, flushes everything queued before it.
void IsolatedTransfer::message(IsolateMessageType type, QVariantMap fields) {
    fields.insert("type", int(type));
    pending_.append(fields);
    const bool frameMessage = type == IsolateMessageType::logInfo || type == IsolateMessageType::logWarning ||
                              type == IsolateMessageType::logError ||
                              type == IsolateMessageType::updateProgressPercent ||
                              type == IsolateMessageType::updateSpeedBps;
    if (!batching_ || !frameMessage) flush();
}

void IsolatedTransfer::flushIfDue() {
    if (std::chrono::steady_clock::now() - lastFlush_ >= kBatchWindow) flush();
}

// lastFlush_ restarts even when nothing is pending. A single message is sent as is and several as
// a QVariantList, so the receiver gets either shape.
void IsolatedTransfer::flush() {
    lastFlush_ = std::chrono::steady_clock::now();
    if (pending_.isEmpty()) return;
    QVariantList batch;
    batch.swap(pending_);
    p_.replyPort.send(batch.size() == 1 ? batch.front() : QVariant(batch));
}
void IsolatedTransfer::info(const QString& text) { message(IsolateMessageType::logInfo, {{"message", text}}); }
void IsolatedTransfer::warning(const QString& text) { message(IsolateMessageType::logWarning, {{"message", text}}); }
void IsolatedTransfer::error(const QString& text) { message(IsolateMessageType::logError, {{"message", text}}); }
void IsolatedTransfer::updateProject(int transferProgress) {
    message(IsolateMessageType::updateProject,
            {{"projectId", qint64(p_.projectId)}, {"transferProgress", transferProgress}});
}

void IsolatedTransfer::checkStop() const {
    if (WorkerThread::stopRequested()) throw Stopped();
}

// Flushes first so the event loop sees the messages during the wait. A non-positive ms skips the
// sleep, and a sleep cut short by a stop throws Stopped.
void IsolatedTransfer::waitMs(int ms) {
    flush();
    if (ms > 0 && !WorkerThread::sleepUnlessStopped(ms)) throw Stopped();
}

// Counts from start_, which is set only when the data starts.
int64_t IsolatedTransfer::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
}

}  // namespace app
