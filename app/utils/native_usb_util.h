#pragma once
// The library's way to the recorder's serial port: the host's exported ffi_* functions, bound by
// name in the running process at their first use in each thread, and the library's side of the
// channel `native_usb_factory` (device watcher start and arrival/removal reports).
//
// Every operation calls the host on the caller's thread and blocks it until the host returns;
// the returned future is already finished. A name the process does not export finishes the
// future with NativeUsbBindingError and nothing reaches the host.
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "channel/standard_codec.h"

namespace app {

class NativeUsbBindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NativeUsbUtil {
public:
    // The exchange's time-out handed to the host.
    static constexpr int32_t kHexDataAndCloseTimeoutMs = 300;

    static QFuture<bool> open(const QString& path);
    static QFuture<void> close(const QString& path);
    // "REAL_SUCCESS", "REAL_WRITE_FAILED" or "REAL_PORT_NOT_OPEN"; nothing only for a null result.
    static QFuture<std::optional<QString>> sendUsbHexData(const QString& path, const QString& hex);
    // Upper-case hex, or the empty text.
    static QFuture<QString> readUsbHexData(const QString& path);
    // A self-contained 300 ms exchange: upper-case hex, or the empty text.
    static QFuture<std::optional<QString>> sendUsbHexDataAndClose(const QString& path, const QString& hex,
                                                                  const QString& traceId);
    // Writes the bytes and reads the answer in one host call. An empty list gives the empty text
    // without calling the host. The host's read window (about 1 s for a first byte, 10 ms after
    // the last) bounds the call, so `timeout` never cuts off an answer and never fails.
    static QFuture<QString> sendUsbBytesDataAndReadUsbHexData(
        const QString& path, const QByteArray& bytes,
        std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    // {"vid": int, "pid": int}, or nothing when the path has no USB device behind it.
    static QFuture<std::optional<QVariantMap>> getVidPid(const QString& path);

    // Asks the host to start its device watcher; the host's answer (or channel error) is the reply.
    static QFuture<channel::MethodReply> startUsbChangedMonitor();
    // Installs the handler of "onUsbDeviceChanged", replacing an earlier one.
    static void listenToUsbChanges(std::function<void(const QString& path, bool attached)> onChanged);

    // The first 10 characters of a random version-4 UUID: a trace id for the host's log lines.
    static QString newTraceId();

    // Tests: looks names up with `lookup` instead of the process's symbol table (an empty
    // function restores it). Bindings made earlier in any thread are dropped.
    using SymbolLookup = std::function<void*(const char* name)>;
    static void setSymbolLookupForTest(SymbolLookup lookup);
};

}  // namespace app
