/*
 * Forwards recorder commands to the host over the audio channel and routes the host's calls back
 * into three process-wide handler slots. The boolean commands share boolCall, which turns each
 * reply into a HostBool that carries either the value or the channel error text. stopRecorder
 * instead copies the reply map into a QVariantMap and logs three of its integers. Host calls reach
 * handleHostCall only after setupCallbacks has run. The slots are read when each call arrives, so
 * a handler set at any time applies from the next host call.
 */
#include "native_audio_util.h"

#include "host_channels.h"
#include "log_util.h"

namespace app {
namespace {

const QString kNativeAudioUtilTag = QStringLiteral("native_util");

// Function-local statics create each slot once per process, on first use; they stay empty until a
// setter runs, and handleHostCall skips empty ones.
NativeAudioUtil::BlockHandler& pcmSlot() {
    static NativeAudioUtil::BlockHandler handler;
    return handler;
}
NativeAudioUtil::BlockHandler& opusSlot() {
    static NativeAudioUtil::BlockHandler handler;
    return handler;
}

NativeAudioUtil::ErrorHandler& errorSlot() {
    static NativeAudioUtil::ErrorHandler handler;
    return handler;
}

// The continuation runs synchronously on the thread that finishes the reply. A successful reply
// that is not a bool, such as null, reads false with no error.
QFuture<HostBool> boolCall(const char* method, channel::Value arguments = {}) {
    return HostChannels::audio()
        .invoke(method, std::move(arguments))
        .then(QtFuture::Launch::Sync, [](const channel::MethodReply& r) {
            HostBool answer;
            if (!r.ok())
                answer.error = QString::fromStdString(r.describe());
            else
                answer.value = r.value.isBool() && r.value.asBool();
            return answer;
        });
}

// Only the four scalar types convert; maps, lists, bytes and null become an invalid QVariant,
// which stopValue reads as 0. Integers become qlonglong so that stopValue's LongLong test matches
// them.
QVariant toVariant(const channel::Value& v) {
    switch (v.type()) {
    case channel::Value::Type::Bool: return v.asBool();
    case channel::Value::Type::Int: return qlonglong(v.asInt());
    case channel::Value::Type::Double: return v.asDouble();
    case channel::Value::Type::String: return QString::fromStdString(v.asString());
    default: return {};
    }
}

}  // namespace

// The argument map is fixed, so the host receives the same configuration on every call.
QFuture<channel::MethodReply> NativeAudioUtil::init() {
    return HostChannels::audio().invoke(
        "init", channel::Value(channel::makeMap(
                    {{"blackHolePath", "macos/Plugins/BlackHole.driver"}, {"reserveStageAudio", false}})));
}

QFuture<HostBool> NativeAudioUtil::startRecorder(const QString& recorderPath, const QString& wavFilePath,
                                                 const QString& opusFilePath, bool recorderMic) {
    return boolCall("startRecorder", channel::Value(channel::makeMap({{"recorderMic", recorderMic},
                                                                      {"recorderPath", recorderPath.toStdString()},
                                                                      {"wavFilePath", wavFilePath.toStdString()},
                                                                      {"opusFilePath", opusFilePath.toStdString()}})));
}

QFuture<HostBool> NativeAudioUtil::pauseRecorder() { return boolCall("pauseRecorder"); }
QFuture<HostBool> NativeAudioUtil::resumeRecorder() { return boolCall("resumeRecorder"); }
QFuture<HostBool> NativeAudioUtil::checkMicActive() { return boolCall("checkMicActive"); }

QFuture<HostBool> NativeAudioUtil::switchMicRecorder(bool recorderMic) {
    return boolCall("switchMicRecorder", channel::Value(channel::makeMap({{"recorderMic", recorderMic}})));
}

QFuture<HostStopAnswer> NativeAudioUtil::stopRecorder() {
    LogUtil::info(kNativeAudioUtilTag, QStringLiteral("stopRecording..."));
    return HostChannels::audio().invoke("stopRecorder").then(QtFuture::Launch::Sync, [](const channel::MethodReply& r) {
        HostStopAnswer answer;
        if (!r.ok()) {
            answer.error = QString::fromStdString(r.describe());
            return answer;
        }
        // A successful reply that is not a map leaves the map empty. Non-text keys are dropped.
        if (r.value.isMap()) {
            for (const auto& [key, value] : r.value.asMap())
                if (key.isString()) answer.map.insert(QString::fromStdString(key.asString()), toVariant(value));
        }
        // These log lines run even when a key is missing, which then logs 0.
        LogUtil::info(kNativeAudioUtilTag, "success: " + QString::number(stopValue(answer.map, "success")));
        LogUtil::info(kNativeAudioUtilTag, "duration: " + QString::number(stopValue(answer.map, "duration")));
        LogUtil::info(kNativeAudioUtilTag, "size: " + QString::number(stopValue(answer.map, "size")));
        return answer;
    });
}

int64_t NativeAudioUtil::stopValue(const QVariantMap& map, const char* key) {
    QVariant v = map.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::LongLong ? v.toLongLong() : 0;
}

// Each host call is answered with success after handling, including unknown methods and calls
// whose handler is unset, so the host never receives an error from this side.
void NativeAudioUtil::setupCallbacks() {
    HostChannels::audio().setMethodCallHandler(
        [](const channel::MethodCall& call, const channel::MethodResult& result) {
            handleHostCall(call);
            result.success();
        });
}

void NativeAudioUtil::handleHostCall(const channel::MethodCall& call) {
    // The call is ignored when no error handler is set or the arguments are not a text-keyed map.
    // A missing code becomes "WRITE_FAILED" and a missing message becomes empty text.
    if (call.method == "onRecordError") {
        if (!errorSlot() || !call.arguments.isStringKeyedMap()) return;
        HostRecordError error{QString::fromStdString(call.arguments.stringAt("code").value_or("WRITE_FAILED")),
                              QString::fromStdString(call.arguments.stringAt("message").value_or(""))};
        errorSlot()(error);
        return;
    }
    // The method name picks the slot. Any other name, an empty handler or arguments that are not
    // bytes drop the call without notice; the bytes are copied into a QByteArray for the handler.
    BlockHandler* slot = call.method == "onPcmData" ? &pcmSlot() : call.method == "onOpusData" ? &opusSlot() : nullptr;
    if (!slot || !*slot || !call.arguments.isBytes()) return;
    const channel::Bytes& bytes = call.arguments.asBytes();
    (*slot)(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
}

// Each setter replaces the slot's earlier handler; passing an empty function turns that kind of
// call into a no-op.
void NativeAudioUtil::setPcmHandler(BlockHandler handler) { pcmSlot() = std::move(handler); }
void NativeAudioUtil::setOpusHandler(BlockHandler handler) { opusSlot() = std::move(handler); }
void NativeAudioUtil::setErrorHandler(ErrorHandler handler) { errorSlot() = std::move(handler); }

}  // namespace app
