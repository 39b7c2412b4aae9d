#pragma once
// The host's service for the recorder's USB serial port: a table of open ports keyed by device
// path, writes, sliced reads, the self-contained exchange, the USB ids behind a path, and the
// device watcher. Every operation runs on (and blocks) the calling thread.
//
// Locking: one lock per path is held across each operation on that path, so no descriptor is
// closed or replaced while another thread uses it; the table lock guards only the map of paths,
// so operations on different paths never wait for each other.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_device_source.h"

namespace host {

class UsbWatcher;

class UsbFactory {
public:
    using Bytes = std::vector<uint8_t>;
    using DeviceCallback = std::function<void(const std::string& path, bool attached)>;
    using PortLostHandler = std::function<void(const std::string& path)>;

    static constexpr const char* kSuccess = "REAL_SUCCESS";
    static constexpr const char* kWriteFailed = "REAL_WRITE_FAILED";
    static constexpr const char* kPortNotOpen = "REAL_PORT_NOT_OPEN";

    // A read waits this long for its first byte, ends at the first empty slice after that, and
    // never takes more than kMaxReadBytes or lasts longer than kReadDeadlineMs (a flooding device
    // cannot hold a path or grow memory).
    static constexpr int kFirstByteWaitUs = 1'000'000;
    static constexpr int kReadDeadlineMs = 2'000;
    static constexpr size_t kMaxReadBytes = 64 * 1024;

    struct Options {
        std::function<std::unique_ptr<SerialDeviceSource>()> deviceSource = makeUdevSerialDeviceSource;
        std::string sysfsRoot = "/sys";
    };

    UsbFactory();
    explicit UsbFactory(Options options);
    ~UsbFactory();  // stops the watcher and closes every open port
    UsbFactory(const UsbFactory&) = delete;
    UsbFactory& operator=(const UsbFactory&) = delete;

    // Starts the watcher with `callback` (called on the watcher's thread). A removal also closes
    // this instance's descriptor for the path first. Does nothing while the watcher runs.
    void startUsbChangedMonitor(DeviceCallback callback);
    void stopUsbChangedMonitor();
    // A port whose I/O fails as only a removed device's does (EIO, ENXIO, a hang-up) is a
    // removal, also where the system reports none. By default it goes to this instance's
    // watcher; `handler` sends it elsewhere (the exported instance has no watcher of its own
    // running). Called on the thread of the failed operation, with no port lock held.
    void setPortLostHandler(PortLostHandler handler);
    // Reports `path` removed through this instance's watcher, once until it arrives again.
    void reportPortLost(const std::string& path);

    bool open(const std::string& path);
    void close(const std::string& path);
    bool isOpen(const std::string& path);

    // Result words: kSuccess, kWriteFailed, kPortNotOpen. Text that is not hex is refused
    // (kWriteFailed) and nothing is written.
    std::string sendUsbHexData(const std::string& path, std::string_view hexData);
    std::string sendUsbBytesData(const std::string& path, const Bytes& bytes);
    Bytes readBytesData(const std::string& path);
    std::string readHexData(const std::string& path);
    // The write and the read run as one operation, so no other call on the path takes the answer.
    // This exchange's read also ends as soon as a whole recorder frame (its 14-byte header and the
    // length that header gives) has arrived: the recorder answers each frame with one frame, so
    // waiting 10 ms more for silence only costs time. Without a whole frame it ends as every read.
    std::string sendUsbBytesAndReadHex(const std::string& path, const Bytes& bytes);
    // Whether the bytes hold a whole frame: the start flag, then a length of at least 3, then that
    // many bytes after the header.
    static bool holdsWholeFrame(const Bytes& bytes);
    // Closes the table's descriptor for the path, then writes on a descriptor of its own and
    // collects input for the whole time-out. The answer as upper-case hex, or the empty text.
    std::string sendUsbHexDataAndClose(const std::string& path, std::string_view hexData, int32_t timeoutMs,
                                       const std::string& trace);
    // Outputs are written only when the answer is true.
    bool getVidPid(const char* path, uint16_t* vid, uint16_t* pid);

    // Two hex digits per byte, either case; a last single digit is ignored. Nothing for text
    // that is not hex.
    static std::optional<Bytes> hexStringToData(std::string_view hex);
    static std::string dataToHexString(const uint8_t* data, size_t size);
    static std::string dataToHexString(const Bytes& data) { return dataToHexString(data.data(), data.size()); }

private:
    struct Port {
        std::mutex lock;  // held across each operation on the path
        int fd = -1;      // guarded by `lock`
    };
    std::shared_ptr<Port> portFor(const std::string& path);
    void closeLocked(const std::string& path, Port& port);
    std::string writeLocked(const std::string& path, Port& port, const Bytes& bytes, bool* lost);
    Bytes readLocked(Port& port, bool* lost, bool endAtWholeFrame = false);
    void portLost(const std::string& path);

    Options options_;
    std::mutex tableLock_;  // guards openFds_ (the map only)
    std::map<std::string, std::shared_ptr<Port>> openFds_;
    std::mutex monitorLock_;
    std::unique_ptr<UsbWatcher> watcher;
    std::mutex lostHandlerLock_;
    PortLostHandler lostHandler_;
};

}  // namespace host
