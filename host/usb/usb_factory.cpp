/*
 * Manages serial ports by path for the exports and the method channel. A table maps each path to a
 * Port that holds a descriptor and its own mutex. tableLock_ guards only the table, while each
 * operation holds the path's port lock for its whole I/O, so calls on one path run one at a time
 * and different paths do not wait for each other. A device found gone during I/O is reported
 * through portLost only after the port lock is released, to the installed handler or else to the
 * watcher. sendUsbHexDataAndClose opens a new descriptor for each exchange, while the other calls
 * use the one open() keeps.
 */
#include "usb_factory.h"

#include "simulated_serial_devices.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "logger/logger.h"
#include "platform/usb_ids.h"
#include "serial_port.h"
#include "usb_watcher.h"

namespace host {
namespace {

constexpr const char* kUsbFactoryTag = "UsbFactory";
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so durations are not affected by wall-clock changes.
double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "YYYY-MM-DD HH:MM:SS +0000" in UTC.
std::string utcText(std::time_t now) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    // The formatted text is 25 characters, well inside the buffer.
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return text;
}
std::string utcNowText() { return utcText(std::time(nullptr)); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

UsbFactory::UsbFactory() : UsbFactory(Options{}) {}

UsbFactory::UsbFactory(Options options)
    : options_(std::move(options)), watcher(std::make_unique<UsbWatcher>(options_.deviceSource)) {}

UsbFactory::~UsbFactory() {
    // The watcher goes first, so none of its callbacks can run close() on this object while the
    // ports are torn down.
    watcher.reset();
    std::lock_guard g(tableLock_);
    // Each descriptor is closed and set to -1 under its port lock, so a caller still holding that
    // Port sees it closed.
    for (auto& [path, port] : openFds_) {
        std::lock_guard p(port->lock);
        if (port->fd >= 0) ::close(port->fd);
        port->fd = -1;
    }
}

void UsbFactory::startUsbChangedMonitor(DeviceCallback callback) {
    std::lock_guard g(monitorLock_);
    // A second start while the watcher is running keeps the first callback and drops the new one.
    if (watcher->watching()) return;
    // The watcher is owned here and reset first in the destructor, so this capture of this does
    // not outlive the factory.
    watcher->callback = [this, callback = std::move(callback)](const std::string& path, bool attached) {
        // A removed device's descriptor is stale: closing it lets a re-plugged recorder be opened afresh.
        if (!attached) close(path);
        if (callback) callback(path, attached);
    };
    watcher->startWatching();
}

void UsbFactory::stopUsbChangedMonitor() {
    std::lock_guard g(monitorLock_);
    watcher->stopWatching();
}

void UsbFactory::setPortLostHandler(PortLostHandler handler) {
    std::lock_guard g(lostHandlerLock_);
    lostHandler_ = std::move(handler);
}

void UsbFactory::reportPortLost(const std::string& path) { watcher->reportLost(path); }

// The handler is copied under its lock and called after the lock is released, so a handler that
// calls setPortLostHandler does not block on lostHandlerLock_.
void UsbFactory::portLost(const std::string& path) {
    Logger::shared().warning(kUsbFactoryTag, "[portLost] the device is gone: %s", path.c_str());
    PortLostHandler handler;
    {
        std::lock_guard g(lostHandlerLock_);
        handler = lostHandler_;
    }
    if (handler)
        handler(path);
    else
        reportPortLost(path);
}

std::shared_ptr<UsbFactory::Port> UsbFactory::portFor(const std::string& path) {
    std::lock_guard g(tableLock_);
    // operator[] creates the entry on first use. close() leaves the entry in place with fd -1, so
    // a path's Port and mutex are reused.
    auto& slot = openFds_[path];
    if (!slot) slot = std::make_shared<Port>();
    return slot;
}

bool UsbFactory::open(const std::string& path) {
    bool lost = false;
    {
        auto port = portFor(path);
        std::lock_guard g(port->lock);
        // An open port is kept as it is: open neither reopens it nor reapplies the line settings.
        if (port->fd >= 0) return true;
        int fd = serial::openPort(path);
        if (fd >= 0) {
            UsbWatcher::markPresent(path);
            serial::applyLineSettings(fd);
            port->fd = fd;
            Logger::shared().info(kUsbFactoryTag, "打开串口成功: %s, fd=%d", path.c_str(), fd);
            return true;
        }
        // errno is read before logging, which could change it. ENOENT counts as lost because the
        // device node no longer exists.
        lost = serial::isDeviceGone(errno) || errno == ENOENT;
        Logger::shared().error(kUsbFactoryTag, "打开串口失败: %s", path.c_str());
    }
    // Called outside the port lock, since the loss can lead to the removal callback's close(),
    // which takes that lock.
    if (lost) portLost(path);  // its device node is gone
    return false;
}

// The caller must hold port.lock. A second call does nothing, because fd is -1 after the first.
void UsbFactory::closeLocked(const std::string& path, Port& port) {
    if (port.fd < 0) return;
    ::close(port.fd);
    port.fd = -1;
    Logger::shared().info(kUsbFactoryTag, "关闭串口: %s", path.c_str());
}

void UsbFactory::close(const std::string& path) {
    std::shared_ptr<Port> port;
    {
        std::lock_guard g(tableLock_);
        auto it = openFds_.find(path);
        // An unknown path is not added to the table, unlike with portFor.
        if (it == openFds_.end()) return;
        port = it->second;
    }
    std::lock_guard g(port->lock);
    closeLocked(path, *port);
}

bool UsbFactory::isOpen(const std::string& path) {
    // Goes through portFor, so asking about an unknown path adds an empty entry.
    auto port = portFor(path);
    std::lock_guard g(port->lock);
    return port->fd >= 0;
}

// Answers kPortNotOpen, kWriteFailed or kSuccess. *lost is set only for device-gone errors, and
// the caller reports the loss after unlocking.
std::string UsbFactory::writeLocked(const std::string& path, Port& port, const Bytes& bytes, bool* lost) {
    if (port.fd < 0) {
        Logger::shared().error(kUsbFactoryTag, "[sendUsbBytesData] 发送失败，串口未打开: %s", path.c_str());
        return kPortNotOpen;
    }
    // Both lines are formatted once the bytes are out: during a copy that is while the frame
    // crosses the link, so the log never holds up the next frame.
    const std::time_t startedAt = std::time(nullptr);
    const auto start = Clock::now();
    ::tcflush(port.fd, TCIFLUSH);
    serial::WriteResult result = serial::writeAll(port.fd, bytes.data(), bytes.size());
    const double durationMs = millisecondsSince(start);
    if (Logger::shared().logEnabled()) {
        Logger::shared().info(kUsbFactoryTag, "[sendUsbBytesData] [Send Start] path=%s, len=%zu, time=%s", path.c_str(),
                              bytes.size(), utcText(startedAt).c_str());
        Logger::shared().info(kUsbFactoryTag, "[sendUsbBytesData] [Send End] path=%s, written=%zd, duration=%.2f ms",
                              path.c_str(), result.ok || result.written > 0 ? ssize_t(result.written) : ssize_t(-1),
                              durationMs);
    }
    if (!result.ok) {
        // Some bytes may have gone out: a frame cut short is a failed write, not a success.
        Logger::shared().error(kUsbFactoryTag, "[sendUsbBytesData] Write Failed: %s, errno=%d, err_msg=%s",
                               path.c_str(), result.error, std::strerror(result.error));
        if (serial::isDeviceGone(result.error)) *lost = true;
        return kWriteFailed;
    }
    return kSuccess;
}

std::string UsbFactory::sendUsbBytesData(const std::string& path, const Bytes& bytes) {
    bool lost = false;
    std::string word;
    {
        auto port = portFor(path);
        std::lock_guard g(port->lock);
        word = writeLocked(path, *port, bytes, &lost);
    }
    if (lost) portLost(path);
    return word;
}

std::string UsbFactory::sendUsbHexData(const std::string& path, std::string_view hexData) {
    std::optional<Bytes> bytes = hexStringToData(hexData);
    if (!bytes) {
        Logger::shared().error(kUsbFactoryTag, "[sendUsbHexData] refused, not hex text: %s", path.c_str());
        return kWriteFailed;
    }
    return sendUsbBytesData(path, *bytes);
}

// Scans every offset for the start bytes AA FF 55 00. Bytes 12 and 13 of the 14-byte header give
// the body length, low byte first: a start at 0 with bytes 12..13 = 05 00 needs 14 + 5 = 19 bytes
// buffered. A length under 3 never counts as whole, and a start whose body has not fully arrived
// lets the scan go on to later offsets.
bool UsbFactory::holdsWholeFrame(const Bytes& bytes) {
    constexpr size_t kHeader = 14;
    for (size_t i = 0; i + kHeader <= bytes.size(); ++i) {
        if (bytes[i] != 0xAA || bytes[i + 1] != 0xFF || bytes[i + 2] != 0x55 || bytes[i + 3] != 0x00) continue;
        const size_t length = size_t(bytes[i + 12]) | size_t(bytes[i + 13]) << 8;
        if (length >= 3 && i + kHeader + length <= bytes.size()) return true;
    }
    return false;
}

UsbFactory::Bytes UsbFactory::readLocked(Port& port, bool* lost, bool endAtWholeFrame) {
    Bytes bytes;
    if (port.fd < 0) return bytes;
    auto start = Clock::now();
    bool dataSeen = false;
    int idleUs = 0;
    for (;;) {
        // The byte cap and the overall deadline stop a device that keeps sending.
        if (bytes.size() >= kMaxReadBytes || millisecondsSince(start) >= kReadDeadlineMs) {
            Logger::shared().warning(kUsbFactoryTag,
                                     "[readBytesData] stopped after %zu bytes in %.2f ms: the device keeps sending",
                                     bytes.size(), millisecondsSince(start));
            break;
        }
        auto slice = serial::readSlice(port.fd, bytes, serial::kReadSliceMs,
                                       std::min(serial::kReadSliceBytes, kMaxReadBytes - bytes.size()));
        if (slice == serial::SliceResult::Data) {
            dataSeen = true;
            idleUs = 0;
            // With endAtWholeFrame, reading stops as soon as a complete frame is buffered, instead
            // of waiting for silence.
            if (endAtWholeFrame && holdsWholeFrame(bytes)) break;
            continue;
        }
        if (slice == serial::SliceResult::Closed) {
            *lost = true;
            break;
        }
        // Once data has arrived, one empty slice (about 10 ms of silence) ends the answer.
        if (dataSeen) break;
        // Before any data arrives, each empty slice adds 10000 µs, and reaching kFirstByteWaitUs
        // gives up with nothing.
        idleUs += serial::kReadSliceMs * 1000;
        if (idleUs >= kFirstByteWaitUs) break;
    }
    return bytes;
}

UsbFactory::Bytes UsbFactory::readBytesData(const std::string& path) {
    bool lost = false;
    Bytes bytes;
    {
        auto port = portFor(path);
        std::lock_guard g(port->lock);
        bytes = readLocked(*port, &lost);
    }
    if (lost) portLost(path);
    return bytes;
}

// An empty read gives the empty text.
std::string UsbFactory::readHexData(const std::string& path) { return dataToHexString(readBytesData(path)); }

std::string UsbFactory::sendUsbBytesAndReadHex(const std::string& path, const Bytes& bytes) {
    bool lost = false;
    std::string answer;
    {
        auto port = portFor(path);
        std::lock_guard g(port->lock);
        answer = writeLocked(path, *port, bytes, &lost);
        // The write and the read share one hold of the port lock, so no other caller can write in
        // between or read this answer. The read runs only after a complete write and stops at the
        // first whole frame.
        if (answer == kSuccess) answer = dataToHexString(readLocked(*port, &lost, true));
    }
    if (lost) portLost(path);
    return answer;
}

std::string UsbFactory::sendUsbHexDataAndClose(const std::string& path, std::string_view hexData, int32_t timeoutMs,
                                               const std::string& trace) {
    // Borrowed from trace, which lives for the whole call.
    const char* t = trace.c_str();
    Logger::shared().info(kUsbFactoryTag, "[%s] [sendUsbHexDataAndClose] 向设备发送数据: %.*s", t, int(hexData.size()),
                          hexData.data());
    std::optional<Bytes> bytes = hexStringToData(hexData);
    if (!bytes) {
        Logger::shared().error(kUsbFactoryTag, "[%s] [sendUsbHexDataAndClose] refused, not hex text: %s", t,
                               path.c_str());
        // Text that is not hex answers empty, as a failed exchange does, and the device is not
        // touched.
        return {};
    }

    // The device going away mid-exchange is reported once the path's lock is released.
    bool lost = false;
    std::string hex = [&]() -> std::string {
        auto port = portFor(path);
        std::lock_guard g(port->lock);
        // Any descriptor kept by open() is closed, so the exchange starts on a new descriptor and
        // the path is left closed afterwards.
        closeLocked(path, *port);

        int fd = serial::openPort(path);
        if (fd < 0) {
            // errno is read right after the failed open, before logging.
            lost = serial::isDeviceGone(errno) || errno == ENOENT;
            Logger::shared().info(kUsbFactoryTag, "[%s] [sendUsbHexDataAndClose] 打开设备失败: %s", t, path.c_str());
            return {};
        }
        UsbWatcher::markPresent(path);
        ::tcflush(fd, TCIOFLUSH);
        serial::applyLineSettings(fd);
        ::tcflush(fd, TCIOFLUSH);
        serial::WriteResult written = serial::writeAll(fd, bytes->data(), bytes->size());
        // Waiting for the output to leave makes the time-out below count from about when the
        // device received the request.
        serial::drainOutput(fd);

        auto start = Clock::now();
        Logger::shared().info(kUsbFactoryTag, "[%s] [sendUsbHexDataAndClose] [Send Start] path=%s, len=%zu, time=%s", t,
                              path.c_str(), bytes->size(), utcNowText().c_str());
        Bytes answer;
        if (!written.ok) {
            Logger::shared().error(kUsbFactoryTag,
                                   "[%s] [sendUsbHexDataAndClose] Write Failed: %s, errno=%d, err_msg=%s", t,
                                   path.c_str(), written.error, std::strerror(written.error));
            lost = serial::isDeviceGone(written.error);
        } else if (timeoutMs >= 1) {
            // One slice per started 10 ms of the time-out: silence does not end the exchange early.
            int64_t slices = (int64_t(timeoutMs) + serial::kReadSliceMs - 1) / serial::kReadSliceMs;
            // Reading also ends when the answer reaches kMaxReadBytes.
            for (int64_t i = 0; i < slices && answer.size() < kMaxReadBytes; ++i) {
                auto slice = serial::readSlice(fd, answer, serial::kReadSliceMs,
                                               std::min(serial::kReadSliceBytes, kMaxReadBytes - answer.size()));
                if (slice == serial::SliceResult::Closed) {
                    lost = true;
                    break;
                }
            }
        }
        ::close(fd);
        Logger::shared().info(kUsbFactoryTag, "[%s] [sendUsbHexDataAndClose] [Send End] path=%s, duration=%.2f ms", t,
                              path.c_str(), millisecondsSince(start));
        // No answer, a failed write or a skipped read all give the empty text, like the failure
        // paths above.
        if (answer.empty()) {
            Logger::shared().warning(kUsbFactoryTag, "[%s] [sendUsbHexDataAndClose] 未收到数据响应", t);
            return {};
        }
        Logger::shared().info(kUsbFactoryTag, "[%s] [sendUsbHexDataAndClose] 收到响应，长度: %zu", t, answer.size());
        return dataToHexString(answer);
    }();
    // Reported after the lambda's lock_guard has released the port lock.
    if (lost) portLost(path);
    return hex;
}

bool UsbFactory::getVidPid(const char* path, uint16_t* vid, uint16_t* pid) {
    Logger::shared().info(kUsbFactoryTag, "[getVidPid] Searching for path: %s", path ? path : "(null)");
    if (!path || !vid || !pid) {
        Logger::shared().error(kUsbFactoryTag, "[getVidPid] Error: Input path, vid, or pid is null.");
        return false;
    }
    // Simulated devices are checked first, so their paths do not reach the sysfs lookup.
    if (std::optional<UsbIds> simulated = simulatedUsbIds(path)) {
        *vid = simulated->vid;
        *pid = simulated->pid;
        Logger::shared().info(kUsbFactoryTag, "[getVidPid] -> simulated device, VID: %u, PID: %u", unsigned(*vid),
                              unsigned(*pid));
        return true;
    }
    UsbIdsResult result = findUsbIds(options_.sysfsRoot, path);
    switch (result.status) {
    case UsbIdsLookup::Found:
        *vid = result.ids.vid;
        *pid = result.ids.pid;
        Logger::shared().info(kUsbFactoryTag, "[getVidPid] -> Successfully parsed VID: %u, PID: %u", unsigned(*vid),
                              unsigned(*pid));
        return true;
    case UsbIdsLookup::NoUsbParent:
        Logger::shared().warning(
            kUsbFactoryTag, "[getVidPid] -> Matched path, but failed to get VID/PID properties by searching parents.");
        // NoUsbParent only adds a warning; both statuses answer false.
        [[fallthrough]];
    case UsbIdsLookup::NotATerminal:
        Logger::shared().info(kUsbFactoryTag,
                              "[getVidPid] -> Loop finished, device with specified path not found or VID/PID missing.");
        return false;
    }
    // Reached only for a status value outside the listed cases.
    return false;
}

std::optional<UsbFactory::Bytes> UsbFactory::hexStringToData(std::string_view hex) {
    Bytes bytes;
    bytes.reserve(hex.size() / 2);
    // Digits are read in pairs, e.g. "0aFF" gives {0x0A, 0xFF}. A pair with a non-hex character
    // refuses the whole text, and an empty text gives no bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int high = hexDigit(hex[i]), low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return bytes;
}

std::string UsbFactory::dataToHexString(const uint8_t* data, size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Uppercase, two characters per byte: {0x0A, 0xFF} gives "0AFF".
    std::string hex(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        hex[2 * i] = kDigits[data[i] >> 4];
        hex[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return hex;
}

}  // namespace host
