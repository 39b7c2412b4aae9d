#pragma once
// POSIX terminal I/O for the recorder's serial port: opening with the fixed line settings,
// writing every byte, and reading in short poll() slices. No state: callers own the descriptors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host::serial {

using Bytes = std::vector<uint8_t>;

// How long one read slice waits for input, and how much it takes.
constexpr int kReadSliceMs = 10;
constexpr size_t kReadSliceBytes = 256;
// A write that makes no progress for this long has failed (the device stopped reading).
constexpr int kWriteStallMs = 1000;
// How long an exchange waits for its output to leave before it reads anyway.
constexpr int kDrainLimitMs = 1000;

// Opens a terminal device for read and write, never as controlling terminal and never blocking.
// Anything that is not a character device and a terminal is refused. -1 with errno set on failure.
int openPort(const std::string& path);

// 115200 8N1, no flow control, receiver on, modem lines ignored, raw input and output
// (bytes such as 0x0D, 0x11, 0x13 and 0xFF pass unchanged), reads never block; DTR and RTS
// raised where the device has modem lines. Failures are not reported: the port stays usable.
void applyLineSettings(int fd);

struct WriteResult {
    bool ok = false;
    size_t written = 0;
    int error = 0;  // errno of the failure
};
// Writes all bytes, retrying interrupted and would-block writes; fails when the device refuses
// them or takes none for kWriteStallMs.
WriteResult writeAll(int fd, const uint8_t* data, size_t size);

// The error of a write that only a device that went away gives (EIO, ENXIO, ENODEV).
bool isDeviceGone(int error);

enum class SliceResult { Data, Nothing, Closed };
// Waits up to `waitMs` for input and appends what one read gives (at most `maxBytes`).
// Closed: the device hung up or reported an error, so nothing more will come.
SliceResult readSlice(int fd, Bytes& into, int waitMs, size_t maxBytes = kReadSliceBytes);

// Waits until the output queue is empty, at most `limitMs`.
void drainOutput(int fd, int limitMs = kDrainLimitMs);

}  // namespace host::serial
