/*
 * Carries out the live stream's send tasks on the worker thread. The static builders pack a path
 * and a payload into a QVariantMap tagged by "kind", and handle dispatches each map to sendChunk,
 * sendCtrl or the shutdown branch. sendChunk frames a chunk as PcmData and makes up to kAttempts
 * write-and-read tries, then reports one result message chosen by the answer's "status". sendCtrl
 * writes a 72028 command and waits for any non-empty answer, reporting only through log records.
 * Every report, logs included, leaves through the single message signal, so the receiver sees them
 * in emission order.
 */
#include "pcm_send_worker.h"

#include <QThread>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "models/usb/pcm_data.h"
#include "models/usb/protocol_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"
#include "utils/native_usb_util.h"

namespace app {
namespace {

using json = nlohmann::ordered_json;
constexpr int kAttempts = 3;

// Builds the shape of every chunk outcome: ok is true only for the ACK case, and text carries the
// reason in every other case.
QVariantMap result(bool ok, const QString& text) { return {{"kind", "result"}, {"ok", ok}, {"text", text}}; }

}  // namespace

QVariantMap PcmSendWorker::sendTask(const QString& path, const QByteArray& chunk) {
    return {{"kind", "send"}, {"path", path}, {"chunk", chunk}};
}

QVariantMap PcmSendWorker::ctrlTask(const QString& path, int ctrl, const QString& fileName,
                                    const QString& recorderTime) {
    // optNum is drawn once, when the task is built, and sendCtrl reads it on each attempt, so
    // every retry of one ctrl task resends the same optNum.
    return {{"kind", "ctrl"},       {"path", path},
            {"ctrl", ctrl},         {"optNum", int(ProtocolUtil::randomId())},
            {"fileName", fileName}, {"recorderTime", recorderTime}};
}

QVariantMap PcmSendWorker::shutdownTask() { return {{"kind", "shutdown"}}; }

void PcmSendWorker::handle(const QVariantMap& task) {
    const QString kind = task.value("kind").toString();
    // Shutdown is tested before the interruption check, so "shutdown complete" is still emitted
    // after a stop request.
    if (kind == "shutdown") {
        log(int(LogUtil::IsolateLogType::logInfo),
            QStringLiteral("usbSendIsolate received shutdown command, exiting..."));
        emit message({{"kind", "shutdown complete"}});
        // quit ends the thread's event loop once this slot returns, so any tasks queued behind the
        // shutdown are not handled.
        thread()->quit();
        return;
    }
    // Past the shutdown deadline the event loop no longer listens: stop touching the port.
    if (QThread::currentThread()->isInterruptionRequested()) return;
    // A kind other than "send", "ctrl" or "shutdown" is ignored without any message.
    if (kind == "send")
        sendChunk(task);
    else if (kind == "ctrl")
        sendCtrl(task);
}

void PcmSendWorker::sendChunk(const QVariantMap& task) {
    try {
        const QString path = task.value("path").toString();
        // The frame is built once, outside the loop, so every try sends identical bytes.
        const QByteArray frame = PcmData(task.value("chunk").toByteArray()).toBytes();
        QString answer;
        // Each try waits up to chunkTimeoutMs_. Only a blank or whitespace-only answer triggers
        // another try, so three silent tries can take about three times that timeout.
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            answer = NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(path, frame,
                                                                      std::chrono::milliseconds(chunkTimeoutMs_))
                         .result();
            if (!answer.trimmed().isEmpty()) break;
            log(int(LogUtil::IsolateLogType::logWarning),
                QStringLiteral("device read no response, retrying %1 ...").arg(attempt));
        }
        if (answer.trimmed().isEmpty())
            return emit message(result(false, QStringLiteral("device returned empty response")));
        // A host's result word ("REAL_WRITE_FAILED", "REAL_PORT_NOT_OPEN") is no hex text: reading it
        // raises, and the chunk fails as an exception with that text.
        const QString trimmed = answer.trimmed();
        // Every character must be a hex digit. An empty string cannot reach this point because of
        // the blank check above. For example, "0a1F" passes, while "REAL_WRITE_FAILED" fails on
        // its first letter.
        const bool hexText = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        });
        if (!hexText) ProtocolUtil::_hexToUint8List(trimmed);
        std::optional<json> object = ProtocolUtil::getJsonDataFromHex(answer);
        if (!object) return emit message(result(false, QStringLiteral("device response invalid JSON")));
        // A missing status becomes JSON null, which matches none of the codes below, so it ends as
        // "unexpected status=null".
        const json status = object->contains("status") ? (*object)["status"] : json();
        if (status == 0) return emit message(result(true, QStringLiteral("ACK")));
        // The two retry statuses are failures with distinct texts, so the receiver can tell a
        // delayed retry from an immediate one.
        if (status == 10000) return emit message(result(false, QStringLiteral("delayed retry requested")));
        if (status == 10001) return emit message(result(false, QStringLiteral("immediate retry requested")));
        emit message(result(false, "unexpected status=" + QString::fromStdString(status.dump())));
    } catch (const std::exception& e) {
        // Catches the forced parse failure as well as any exception from the USB call or PcmData,
        // so every chunk still yields exactly one result message.
        emit message(result(false, QStringLiteral("exception: ") + QString::fromUtf8(e.what())));
    }
}

void PcmSendWorker::sendCtrl(const QVariantMap& task) {
    const QString path = task.value("path").toString();
    const int ctrl = task.value("ctrl").toInt();
    QString failure;
    try {
        // The command is rebuilt on each attempt, so systemTime is fresh every time while optNum
        // stays the task's value.
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            json command{{"opt", 72028},
                         {"ctrl", ctrl},
                         {"realtime", 1},
                         {"optNum", task.value("optNum").toInt()},
                         {"fileName", task.value("fileName").toString().toStdString()},
                         {"recorderTime", task.value("recorderTime").toString().toStdString()},
                         {"systemTime", std::to_string(FileUtil::getNowMillisecondsSinceEpochWithUtcOffset())}};
            log(int(LogUtil::IsolateLogType::logInfo),
                "begin send 72028 cmd. request: " + QString::fromStdString(command.dump()));
            std::optional<QString> sent =
                NativeUsbUtil::sendUsbHexData(path, ProtocolUtil::appendRequestData(command)).result();
            // A missing send answer, or any send answer other than "REAL_SUCCESS", ends the loop
            // at once. Only an empty read is retried.
            if (!sent) {
                failure = QStringLiteral("device send no response, break process");
                break;
            }
            if (*sent != "REAL_SUCCESS") {
                failure = "native return failure! result: " + *sent + ", break process";
                break;
            }
            QString hex = NativeUsbUtil::readUsbHexData(path).result();
            log(int(LogUtil::IsolateLogType::logInfo), "device handshake response: " + hex);
            if (!hex.isEmpty()) {
                std::optional<json> object;
                // A parse failure is swallowed here. Any non-empty read therefore counts as
                // success, and it is logged with a response of "null".
                try {
                    object = ProtocolUtil::getJsonDataFromHex(hex);
                } catch (const std::exception&) {}
                log(int(LogUtil::IsolateLogType::logInfo),
                    QStringLiteral("send opt:72028 ctrl:%1, success, response=%2")
                        .arg(ctrl)
                        .arg(object ? QString::fromStdString(object->dump()) : QStringLiteral("null")));
                return;
            }
            log(int(LogUtil::IsolateLogType::logWarning), QStringLiteral("device read no response, retrying..."));
            // The failure text is set only after the last empty read. Earlier empty reads leave it
            // blank and go on to the next attempt.
            if (attempt == kAttempts)
                failure = QStringLiteral("device read no response after 3 retries, break process");
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // This is reached after a break, after all attempts are used up, or after an exception.
    // Success leaves the method early through the return inside the loop.
    log(int(LogUtil::IsolateLogType::logError), failure);
    log(int(LogUtil::IsolateLogType::logError), "UsbCtrlTask exception: " + failure);
}

void PcmSendWorker::log(int type, const QString& text) {
    // Log records use the tag "usbTransferPcmService" and share the message signal with results,
    // so they stay in order with them.
    emit message(LogUtil::isolateRecord(LogUtil::IsolateLogType(type), QStringLiteral("usbTransferPcmService"), text));
}

}  // namespace app
