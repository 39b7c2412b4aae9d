#pragma once
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "channel/standard_codec.h"

namespace app {

// A host's boolean answer. A channel error (such as "INVALID_ARGUMENTS" or "UNAVAILABLE") is
// carried in `error` as "CODE: message" instead of being thrown; a null answer reads false.
struct HostBool {
    bool value = false;
    std::optional<QString> error;
};

// The host's answer to "stopRecorder": its map with text keys (empty for a null answer), or the
// channel error.
struct HostStopAnswer {
    QVariantMap map;
    std::optional<QString> error;
};

// The host could not write the recording's files: "DISK_FULL" or "WRITE_FAILED", and the system's
// text. Sent by the host as "onRecordError".
struct HostRecordError {
    QString code;
    QString message;
    bool diskFull() const { return code == QLatin1String("DISK_FULL"); }
};

// The library's side of `native_audio_factory`.
class NativeAudioUtil {
public:
    using BlockHandler = std::function<void(const QByteArray&)>;
    using ErrorHandler = std::function<void(const HostRecordError&)>;

    // Configures the host's recording side; the reply's boolean is the host's answer.
    static QFuture<channel::MethodReply> init();
    static QFuture<HostBool> startRecorder(const QString& recorderPath, const QString& wavFilePath,
                                           const QString& opusFilePath, bool recorderMic);
    static QFuture<HostBool> pauseRecorder();
    static QFuture<HostBool> resumeRecorder();
    static QFuture<HostBool> switchMicRecorder(bool recorderMic);
    static QFuture<HostBool> checkMicActive();
    static QFuture<HostStopAnswer> stopRecorder();

    // Installs the handler of the host's "onPcmData", "onOpusData" and "onRecordError" calls;
    // every call is answered with null, other methods are ignored.
    static void setupCallbacks();
    static void setPcmHandler(BlockHandler handler);
    static void setOpusHandler(BlockHandler handler);
    static void setErrorHandler(ErrorHandler handler);
    // Runs the handler installed by setupCallbacks (the host's calls arrive here).
    static void handleHostCall(const channel::MethodCall& call);

    // Reads an integer from the stop map; a missing or non-integer value reads 0.
    static int64_t stopValue(const QVariantMap& map, const char* key);
};

}  // namespace app
