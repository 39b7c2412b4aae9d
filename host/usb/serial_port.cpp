/*
 * Opens a serial device, sets it to raw 115200-baud 8N1, and moves bytes through it without ever
 * blocking for long. The functions share no state: each takes the descriptor that openPort
 * returns, and applyLineSettings is meant to run before any I/O. Writes wait for room with poll,
 * and reads take one bounded slice per call. Failures come back as errno values, which
 * isDeviceGone can classify, or as SliceResult::Closed.
 */
#include "serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace host::serial {
namespace {

using Clock = std::chrono::steady_clock;

// duration_cast truncates, so 1.9 ms counts as 1.
int elapsedMs(Clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

// O_NONBLOCK keeps read and write from blocking; the waiting is done by poll in the functions
// below.
int openPort(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
        ::close(fd);
        // Set after close, so close cannot overwrite it; callers see ENOTTY for any descriptor
        // that is not a terminal.
        errno = ENOTTY;
        return -1;
    }
    return fd;
}

void applyLineSettings(int fd) {
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    // Raw input: no break, parity or CR/LF handling and no XON/XOFF, so every byte arrives as sent.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    // With VMIN=0 and VTIME=0, read returns at once with whatever is queued, possibly nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);

    // Raises DTR and RTS. If TIOCMGET fails, the lines are left as they are.
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) == 0) {
        lines |= TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd, TIOCMSET, &lines);
    }
}

// The stall limit counts from the last accepted byte, not from the start, so a long write that
// keeps making progress never times out.
WriteResult writeAll(int fd, const uint8_t* data, size_t size) {
    WriteResult result;
    auto lastProgress = Clock::now();
    while (result.written < size) {
        ssize_t n = ::write(fd, data + result.written, size - result.written);
        if (n > 0) {
            result.written += size_t(n);
            lastProgress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.error = errno;
            return result;
        }
        // The device's queue is full: wait for room, but not for ever.
        int left = kWriteStallMs - elapsedMs(lastProgress);
        if (left <= 0) {
            result.error = ETIMEDOUT;
            return result;
        }
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, left);
        if (r < 0 && errno != EINTR) {
            result.error = errno;
            return result;
        }
        // Error flags without POLLOUT are reported as EIO, which isDeviceGone treats as removal.
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) {
            result.error = EIO;
            return result;
        }
    }
    result.ok = true;
    return result;
}

bool isDeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

SliceResult readSlice(int fd, Bytes& into, int waitMs, size_t maxBytes) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, waitMs);
    // An interrupted poll counts as an empty slice; any other poll failure is reported as Closed.
    if (r < 0) return errno == EINTR ? SliceResult::Nothing : SliceResult::Closed;
    if (r == 0) return SliceResult::Nothing;
    if (p.revents & POLLIN) {
        uint8_t buffer[kReadSliceBytes];
        // Reads at most min(maxBytes, kReadSliceBytes) and appends it to `into`.
        size_t want = maxBytes < sizeof buffer ? maxBytes : sizeof buffer;
        ssize_t n = ::read(fd, buffer, want);
        if (n > 0) {
            into.insert(into.end(), buffer, buffer + n);
            return SliceResult::Data;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return SliceResult::Nothing;
        // With VMIN=0 an empty read only means "nothing"; with a hang-up it means the device is gone.
        if (n == 0 && !(p.revents & (POLLHUP | POLLERR))) return SliceResult::Nothing;
        return SliceResult::Closed;
    }
    // Hang-up or error without input: the device is gone.
    return SliceResult::Closed;
}

// Checks the queue every millisecond and returns silently on empty, ioctl failure or timeout.
void drainOutput(int fd, int limitMs) {
    auto start = Clock::now();
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
        if (elapsedMs(start) >= limitMs) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace host::serial
