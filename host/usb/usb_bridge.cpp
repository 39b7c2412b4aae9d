/*
 * Adapts the C exports to the shared UsbFactory. Each path and hex argument becomes a std::string,
 * each result is copied into malloc'ed memory, and null or bad arguments turn into the answers the
 * factory gives for a failure. Texts go through text(), byte buffers through bytesArgument(), and
 * returned texts through copyText().
 */
#include "usb_bridge.h"

#include <QStringDecoder>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "exported_usb_factory.h"
#include "logger/logger.h"
#include "usb_factory.h"

namespace host {
namespace {

constexpr const char* kTag = "UsbFactory";

UsbFactory& shared() { return exportedUsbFactory(); }

// A borrowed C text as the service sees it: null means absent (nothing), invalid UTF-8 the empty text.
std::optional<std::string> text(const char* p) {
    if (!p) return std::nullopt;
    // The decoder runs only to check that the bytes are valid UTF-8; its output is discarded and
    // the original bytes are copied.
    QByteArrayView bytes(p, qsizetype(std::strlen(p)));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    // Invalid UTF-8 becomes the empty text, which ffi_get_vid_pid treats as naming no device and
    // the other exports pass to the factory as the path.
    if (decoder.hasError()) return std::string();
    return std::string(p, size_t(bytes.size()));
}

char* copyText(const std::string& s) {
    char* out = static_cast<char*>(std::malloc(s.size() + 1));
    // Allocation failure aborts, so callers always receive a NUL-terminated copy.
    if (!out) std::abort();
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
}

// A byte argument: refused when the length is negative or the buffer is missing.
std::optional<UsbFactory::Bytes> bytesArgument(const uint8_t* bytes, int32_t length, const char* function) {
    // A zero length with a null buffer is accepted and gives empty bytes.
    if (length < 0 || (length > 0 && !bytes)) {
        Logger::shared().error(kTag, "[%s] refused: %s", function, length < 0 ? "negative length" : "null buffer");
        return std::nullopt;
    }
    return UsbFactory::Bytes(bytes, bytes + length);
}

}  // namespace

}  // namespace host

using host::UsbFactory;

bool ffi_open_usb(const char* path) {
    auto p = host::text(path);
    UsbFactory& factory = host::shared();
    return p ? factory.open(*p) : false;
}

void ffi_close_usb(const char* path) {
    // Uses the factory only if it already exists, so a close before any other call does not create
    // one.
    UsbFactory* factory = host::exportedUsbFactoryIfCreated();
    auto p = host::text(path);
    if (factory && p) factory->close(*p);
}

char* ffi_send_usb_hex_data(const char* path, const char* hexData) {
    auto p = host::text(path);
    UsbFactory& factory = host::shared();
    // A null hex text is answered as a failed write. A null or invalid path is passed on as the
    // empty path.
    if (!hexData) return host::copyText(UsbFactory::kWriteFailed);
    return host::copyText(factory.sendUsbHexData(p.value_or(std::string()), hexData));
}

char* ffi_send_usb_bytes_data(const char* path, const uint8_t* bytes, int32_t length) {
    auto p = host::text(path);
    UsbFactory& factory = host::shared();
    auto data = host::bytesArgument(bytes, length, "ffi_send_usb_bytes_data");
    if (!data) return host::copyText(UsbFactory::kWriteFailed);
    return host::copyText(factory.sendUsbBytesData(p.value_or(std::string()), *data));
}

char* ffi_read_usb_hex_data(const char* path) {
    auto p = host::text(path);
    UsbFactory& factory = host::shared();
    return host::copyText(p ? factory.readHexData(*p) : std::string());
}

uint8_t* ffi_read_usb_bytes_data(const char* path, int32_t* outLength) {
    auto p = host::text(path);
    UsbFactory& factory = host::shared();
    UsbFactory::Bytes bytes;
    // Without a place for the count the bytes could not be handed over: nothing is read.
    if (p && outLength) bytes = factory.readBytesData(*p);
    if (outLength) *outLength = int32_t(bytes.size());
    // At least one byte is allocated, so an empty result is still a non-null buffer for the caller
    // to free, with the count set to 0 above.
    auto* out = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!out) std::abort();
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return out;
}

char* ffi_send_usb_bytes_and_read_usb_hex(const char* path, const uint8_t* bytes, int32_t length) {
    auto p = host::text(path);
    UsbFactory& factory = host::shared();
    auto data = host::bytesArgument(bytes, length, "ffi_send_usb_bytes_and_read_usb_hex");
    if (!data) return host::copyText(UsbFactory::kWriteFailed);
    return host::copyText(factory.sendUsbBytesAndReadHex(p.value_or(std::string()), *data));
}

char* ffi_send_usb_hex_data_and_close(const char* path, const char* hexData, int32_t timeoutMs, const char* trace) {
    auto p = host::text(path);
    UsbFactory& factory = host::shared();
    // A null path or hex text gives the empty text, the same answer the factory gives when the
    // exchange fails.
    if (!p || !hexData) return host::copyText(std::string());
    return host::copyText(
        factory.sendUsbHexDataAndClose(*p, hexData, timeoutMs, host::text(trace).value_or(std::string())));
}

bool ffi_get_vid_pid(const char* path, uint16_t* vid, uint16_t* pid) {
    if (!path || !vid || !pid) return false;
    // The path was checked for null above, so text() returns a value here and p can be
    // dereferenced.
    auto p = host::text(path);
    if (p->empty()) return false;  // not valid UTF-8 (or empty): names no device
    return host::shared().getVidPid(p->c_str(), vid, pid);
}

void ffi_start_usb_monitor(void (*callback)(const char* path, bool attached)) {
    if (!callback) return;
    // The pointer handed to callback comes from the watcher's string argument; nothing here keeps
    // it after the callback returns, so the callback must copy it to keep it.
    host::shared().startUsbChangedMonitor(
        [callback](const std::string& path, bool attached) { callback(path.c_str(), attached); });
}

// The byte buffer from ffi_read_usb_bytes_data is released here too, since it also comes from
// malloc.
void ffi_free_string(char* p) { std::free(p); }
