/*
 * Writes samples to a WAV file. The constructor writes a header with a zero data length, and
 * writeSamples gathers bytes in _pending and writes them once a fraction (1 / kFlushesPerSecond)
 * of a second's worth is held. Each flush then patches the header's two length fields, so the file
 * stays readable while it grows. After a write error further samples are refused; close writes the
 * rest, syncs the file and reports its duration and size.
 */
#include "wav_util.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "file_io.h"
#include "logger/logger.h"

namespace host {
namespace {

constexpr const char* kWavUtilTag = "WavUtil";

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void putLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

// Lays out the header of uncompressed PCM (format tag 1) in bytes 0 to 43: 36 + dataLength is the
// RIFF size, the file's length less 8. For 16 kHz mono 16-bit audio, blockAlign is 2 and the byte
// rate 32000.
void WavUtil::makeHeader(uint8_t h[kHeaderSize], int sampleRate, int channels, int bitsPerSample, uint32_t dataLength) {
    uint16_t blockAlign = uint16_t(channels * (bitsPerSample / 8));
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, 36 + dataLength);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, uint16_t(channels));
    putLe32(h + 24, uint32_t(sampleRate));
    putLe32(h + 28, uint32_t(sampleRate) * blockAlign);
    putLe16(h + 32, blockAlign);
    putLe16(h + 34, uint16_t(bitsPerSample));
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, dataLength);
}

WavUtil::WavUtil(const std::string& path, int sampleRate, int channels, int bitsPerSample)
    : _sampleRate(sampleRate), _channels(channels), _bitsPerSample(bitsPerSample), _path(path) {
    // errno is cleared so that a failure which sets none is still recorded, as EIO.
    errno = 0;
    _fd = createPrivateFile(path);
    if (_fd >= 0 && writeWavHeader()) {
        Logger::shared().infoWithTag(kWavUtilTag, "WAV file created: " + path);
        return;
    }
    _writeError = errno ? errno : EIO;
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    Logger::shared().errorWithTag(kWavUtilTag, "Failed to create WAV file: " + path);
}

WavUtil::~WavUtil() { close(); }

uint32_t WavUtil::bytesPerSecond() const {
    return uint32_t(_sampleRate) * uint32_t(_channels) * uint32_t(_bitsPerSample / 8);
}

bool WavUtil::writeWavHeader() {
    uint8_t header[kHeaderSize];
    makeHeader(header, _sampleRate, _channels, _bitsPerSample, 0);
    return writeAll(_fd, header, kHeaderSize) == kHeaderSize;
}

bool WavUtil::updateWavHeader() {
    if (_fd < 0) return false;
    uint8_t field[4];
    putLe32(field, 36 + _dataLength);
    // Both fields are written even when the first write fails; the result is false if either
    // failed.
    bool ok = pwriteAll(_fd, field, 4, 4);
    putLe32(field, _dataLength);
    return pwriteAll(_fd, field, 4, 40) && ok;
}

void WavUtil::writeSamples(const int16_t* samples, size_t count) {
    if (count == 0 || !samples || _fd < 0 || _writeError) return;
    size_t bytes = count * sizeof(int16_t);
    // The data length is a 32-bit field; never let it wrap.
    if (bytes > std::numeric_limits<uint32_t>::max() - 36 - dataLength()) {
        Logger::shared().errorWithTag(kWavUtilTag, "WAV file is full, samples dropped: " + _path);
        return;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(samples);
    _pending.insert(_pending.end(), p, p + bytes);
    // The threshold is at least one byte, so a zero byte rate flushes on each write.
    if (_pending.size() >= std::max<uint32_t>(bytesPerSecond() / kFlushesPerSecond, 1)) flush();
}

void WavUtil::flush() {
    if (_pending.empty()) return;
    flushPending();
    updateWavHeader();
}

void WavUtil::flushPending() {
    if (_pending.empty() || _fd < 0) return;
    errno = 0;
    size_t written = writeAll(_fd, _pending.data(), _pending.size());
    if (written < _pending.size()) {
        _writeError = errno ? errno : EIO;
        // Keep whole frames only, so the header always describes what the file holds.
        size_t frame = size_t(_channels) * size_t(_bitsPerSample / 8);
        // Stereo 16-bit frames are 4 bytes: 1030 written bytes become 1028, the file is cut back
        // to the header plus those, and the position is set to its new end.
        written -= frame ? written % frame : 0;
        if (::ftruncate(_fd, off_t(kHeaderSize + _dataLength + written)) == 0) ::lseek(_fd, 0, SEEK_END);
        Logger::shared().errorWithTag(kWavUtilTag, "Failed to write WAV samples: " + _path);
    }
    // The unwritten rest of _pending is discarded along with the rest.
    _dataLength += uint32_t(written);
    _pending.clear();
}

StopResult WavUtil::close() {
    // A second close, or one after a failed create, returns failure.
    if (_fd < 0) return StopResult::failure();
    flushPending();
    updateWavHeader();
    // The samples and the patched header are on the disk before the stop answers: the project
    // that lists this file is marked complete right after, and nothing looks at it again.
    errno = 0;
    if (!syncFileData(_fd)) {
        if (!_writeError) _writeError = errno ? errno : EIO;
        Logger::shared().errorWithTag(kWavUtilTag, "Failed to flush the WAV file to the disk: " + _path);
    }
    off_t size = ::lseek(_fd, 0, SEEK_END);
    uint32_t bps = bytesPerSecond();
    // Counts whole seconds only: 95000 bytes at 32000 bytes a second give 2000 ms.
    int duration = (bps != 0 && _dataLength != 0) ? int((_dataLength / bps) * 1000) : 0;
    ::close(_fd);
    _fd = -1;
    Logger::shared().infoWithTag(kWavUtilTag, "Closing WAV file, total bytes=" + std::to_string(_dataLength));
    return {0, duration, int(size < 0 ? 0 : size)};
}

}  // namespace host
