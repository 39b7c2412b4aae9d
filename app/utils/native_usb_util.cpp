/*
 * Calls the host's exported C functions directly. It resolves each one by name, through the
 * process's symbol table or a test lookup, and caches the pointer per thread. bind keeps that
 * cache and drops it whenever setSymbolLookupForTest bumps a generation counter. call wraps every
 * body so that a missing symbol becomes a finished future carrying the error instead of an
 * escaping throw. Text returned by the host is decoded as UTF-8 and then handed back through
 * ffi_free_string. The usb channel side starts the host's device watcher and checks the arguments
 * of its change reports.
 */
#include "native_usb_util.h"

#include <dlfcn.h>

#include <QUuid>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

#include "host_channels.h"

namespace app {
namespace {

// The host's exported functions, as their C signatures.
using FfiOpenUsb = bool (*)(const char*);
using FfiCloseUsb = void (*)(const char*);
using FfiSendUsbHexData = char* (*)(const char*, const char*);
using FfiReadUsbHexData = char* (*)(const char*);
using FfiSendUsbHexDataAndClose = char* (*)(const char*, const char*, int32_t, const char*);
using FfiSendUsbBytesAndReadUsbHex = char* (*)(const char*, const uint8_t*, int32_t);
using FfiGetVidPid = bool (*)(const char*, uint16_t*, uint16_t*);
using FfiFreeString = void (*)(char*);

// g_lookupLock guards g_lookup only. The generation is atomic so that bind can compare it without
// taking the lock.
std::mutex g_lookupLock;
NativeUsbUtil::SymbolLookup g_lookup;  // empty: the process's own symbols
std::atomic<uint64_t> g_lookupGeneration{0};

// When a test lookup is set, its answer is final, even when it is null; dlsym is used only when
// none is set.
void* lookUp(const char* name) {
    {
        std::lock_guard g(g_lookupLock);
        if (g_lookup) return g_lookup(name);
    }
    return dlsym(RTLD_DEFAULT, name);
}

// Each thread binds the names it uses at their first use and keeps them.
struct Bindings {
    // The lookup generation the cached pointers came from; a mismatch discards all of them.
    uint64_t generation = 0;
    void* _ffiOpenUsb = nullptr;
    void* _ffiCloseUsb = nullptr;
    void* _ffiSendUsbHexData = nullptr;
    void* _ffiReadUsbHexData = nullptr;
    void* _ffiSendUsbHexDataAndClose = nullptr;
    void* _ffiSendUsbBytesAndReadUsbHex = nullptr;
    void* _ffiGetVidPid = nullptr;
    void* _ffiFreeString = nullptr;
};
// Being thread_local, the cache needs no lock, and each thread looks each name up once per
// generation.
thread_local Bindings t_bindings;

// Example: setSymbolLookupForTest moves the generation from 0 to 1. The next bind in every thread
// sees 0 ≠ 1, clears all eight pointers and looks its name up again. A pointer-to-member slot lets
// one function serve every field.
template <class Fn> Fn bind(void* Bindings::*slot, const char* name) {
    Bindings& b = t_bindings;
    uint64_t generation = g_lookupGeneration.load();
    if (b.generation != generation) {
        b = Bindings{};
        b.generation = generation;
    }
    if (!(b.*slot)) {
        void* symbol = lookUp(name);
        // Not kept when missing: the next use looks again.
        if (!symbol) throw NativeUsbBindingError(std::string("the host does not export ") + name);
        b.*slot = symbol;
    }
    return reinterpret_cast<Fn>(b.*slot);
}

// Token pasting ties the type alias to the field, so BIND(OpenUsb, ...) expands to
// bind<FfiOpenUsb>(&Bindings::_ffiOpenUsb, ...); both must share the suffix.
#define BIND(field, name) bind<Ffi##field>(&Bindings::_ffi##field, name)

// Decodes a host text and hands it back to the host; nothing for a null pointer.
std::optional<QString> takeText(char* text, FfiFreeString freeString) {
    // The text is copied into the QString before it is freed, so the host's buffer is released
    // only after it is no longer read.
    if (!text) return std::nullopt;
    QString decoded = QString::fromUtf8(text);
    freeString(text);
    return decoded;
}

// Runs a host call; a failed binding finishes the future with its error.
template <class T, class Call> QFuture<T> call(Call&& body) {
    try {
        if constexpr (std::is_void_v<T>) {
            body();
            return QtFuture::makeReadyFuture();
        } else {
            return QtFuture::makeReadyFuture<T>(body());
        }
    } catch (const NativeUsbBindingError&) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

}  // namespace

void NativeUsbUtil::setSymbolLookupForTest(SymbolLookup lookup) {
    std::lock_guard g(g_lookupLock);
    g_lookup = std::move(lookup);
    ++g_lookupGeneration;
}

QFuture<bool> NativeUsbUtil::open(const QString& path) {
    // Capturing by reference works because the body runs inside call. The toUtf8 temporary lives
    // until the host function returns, which keeps constData valid for it.
    return call<bool>([&] {
        auto open = BIND(OpenUsb, "ffi_open_usb");
        return open(path.toUtf8().constData());
    });
}

QFuture<void> NativeUsbUtil::close(const QString& path) {
    return call<void>([&] {
        auto close = BIND(CloseUsb, "ffi_close_usb");
        close(path.toUtf8().constData());
    });
}

QFuture<std::optional<QString>> NativeUsbUtil::sendUsbHexData(const QString& path, const QString& hex) {
    return call<std::optional<QString>>([&] {
        auto send = BIND(SendUsbHexData, "ffi_send_usb_hex_data");
        // Both names are bound before the host is called, so a missing ffi_free_string fails the
        // future without sending anything.
        auto freeString = BIND(FreeString, "ffi_free_string");
        return takeText(send(path.toUtf8().constData(), hex.toUtf8().constData()), freeString);
    });
}

QFuture<QString> NativeUsbUtil::readUsbHexData(const QString& path) {
    return call<QString>([&] {
        auto read = BIND(ReadUsbHexData, "ffi_read_usb_hex_data");
        auto freeString = BIND(FreeString, "ffi_free_string");
        // A null result and an empty answer both come back as empty text.
        return takeText(read(path.toUtf8().constData()), freeString).value_or(QString());
    });
}

QFuture<std::optional<QString>> NativeUsbUtil::sendUsbHexDataAndClose(const QString& path, const QString& hex,
                                                                      const QString& traceId) {
    return call<std::optional<QString>>([&] {
        auto exchange = BIND(SendUsbHexDataAndClose, "ffi_send_usb_hex_data_and_close");
        auto freeString = BIND(FreeString, "ffi_free_string");
        return takeText(exchange(path.toUtf8().constData(), hex.toUtf8().constData(), kHexDataAndCloseTimeoutMs,
                                 traceId.toUtf8().constData()),
                        freeString);
    });
}

QFuture<QString> NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(const QString& path, const QByteArray& bytes,
                                                                  std::chrono::milliseconds) {
    // The empty check comes before binding, so empty input succeeds even when the host exports
    // neither name.
    if (bytes.isEmpty()) return QtFuture::makeReadyFuture(QString());
    return call<QString>([&] {
        auto exchange = BIND(SendUsbBytesAndReadUsbHex, "ffi_send_usb_bytes_and_read_usb_hex");
        auto freeString = BIND(FreeString, "ffi_free_string");
        // Sizes that do not fit int32_t are never sent; they answer "REAL_WRITE_FAILED" instead.
        // The timeout argument is not passed to the host.
        if (bytes.size() > std::numeric_limits<int32_t>::max()) return QStringLiteral("REAL_WRITE_FAILED");
        return takeText(exchange(path.toUtf8().constData(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                                 int32_t(bytes.size())),
                        freeString)
            .value_or(QString());
    });
}

QFuture<std::optional<QVariantMap>> NativeUsbUtil::getVidPid(const QString& path) {
    // A false return from the host gives nothing. The 16-bit ids are stored as int, so each reads
    // 0 to 65535.
    return call<std::optional<QVariantMap>>([&]() -> std::optional<QVariantMap> {
        auto getVidPid = BIND(GetVidPid, "ffi_get_vid_pid");
        uint16_t vid = 0, pid = 0;
        if (!getVidPid(path.toUtf8().constData(), &vid, &pid)) return std::nullopt;
        return QVariantMap{{QStringLiteral("vid"), int(vid)}, {QStringLiteral("pid"), int(pid)}};
    });
}

QFuture<channel::MethodReply> NativeUsbUtil::startUsbChangedMonitor() {
    return HostChannels::usb().invoke("startUsbChangedMonitor");
}

// The handler replaces any earlier one on the usb channel. Other methods are answered with
// success. A missing or wrongly typed "path" or "attached" answers "INVALID_ARGS" without calling
// onChanged, and an empty onChanged still answers success.
void NativeUsbUtil::listenToUsbChanges(std::function<void(const QString& path, bool attached)> onChanged) {
    HostChannels::usb().setMethodCallHandler(
        [onChanged = std::move(onChanged)](const channel::MethodCall& call, const channel::MethodResult& result) {
            if (call.method != "onUsbDeviceChanged") {
                result.success();
                return;
            }
            const channel::Value& args = call.arguments;
            auto path = args.isStringKeyedMap() ? args.stringAt("path") : std::nullopt;
            auto attached = args.isStringKeyedMap() ? args.boolAt("attached") : std::nullopt;
            if (!path || !attached) {
                result.error("INVALID_ARGS", "Missing 'path' or 'attached'");
                return;
            }
            if (onChanged) onChanged(QString::fromStdString(*path), *attached);
            result.success();
        });
}

// WithoutBraces gives the 36-character form, and left(10) keeps 8 hex digits, the first hyphen and
// one more hex digit.
QString NativeUsbUtil::newTraceId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).left(10); }

}  // namespace app
