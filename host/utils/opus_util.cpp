/*
 * Wraps one libopus encoder and one packet file: create builds the encoder, openWithPath opens the
 * file, encodeFrame turns each frame into a length-prefixed record, and writeFrame appends it. The
 * first failed opening or write is kept in _writeError and stops every later write, so the file
 * holds only whole records. close flushes and closes the file and destroys the encoder; reset does
 * the same, then builds a new encoder.
 */
#include "opus_util.h"

#include <opus/opus.h>

#include <cerrno>

#include "file_io.h"
#include "logger/logger.h"

namespace host {
namespace {
constexpr const char* kOpusUtilTag = "OpusUtil";
}

OpusUtil::OpusUtil(int sampleRate, int channels)
    : _sampleRate(sampleRate), _channels(channels), _frameSize(sampleRate / 25) {}

std::unique_ptr<OpusUtil> OpusUtil::create(int sampleRate, int channels) {
    std::unique_ptr<OpusUtil> util(new OpusUtil(sampleRate, channels));
    int error = OPUS_OK;
    if (!util->createEncoder(&error)) {
        Logger::shared().errorWithTag(kOpusUtilTag,
                                      std::string("Failed to create Opus encoder: ") + opus_strerror(error));
        return nullptr;
    }
    Logger::shared().infoWithTag(kOpusUtilTag, "initialized done");
    return util;
}

bool OpusUtil::createEncoder(int* error) {
    _encoder = opus_encoder_create(_sampleRate, _channels, OPUS_APPLICATION_AUDIO, error);
    _initialized = _encoder != nullptr && *error == OPUS_OK;
    return _initialized;
}

OpusUtil::~OpusUtil() { close(); }

bool OpusUtil::openWithPath(const std::string& path) {
    if (_fd >= 0) ::close(_fd);
    _filePath = path;
    // errno is cleared so that a failure which sets none is recorded as EIO rather than a stale
    // value.
    errno = 0;
    _fd = createPrivateFile(path);
    _fileSize = 0;
    _writeError = _fd < 0 ? (errno ? errno : EIO) : 0;
    if (_fd < 0) Logger::shared().errorWithTag(kOpusUtilTag, "Failed to open opus file.");
    return _fd >= 0;
}

std::vector<uint8_t> OpusUtil::makeRecord(std::span<const uint8_t> packet) {
    std::vector<uint8_t> record(2 + packet.size());
    // Two big-endian length bytes: a 300-byte packet starts 0x01 0x2C.
    record[0] = uint8_t(packet.size() >> 8);
    record[1] = uint8_t(packet.size());
    std::copy(packet.begin(), packet.end(), record.begin() + 2);
    return record;
}

std::vector<uint8_t> OpusUtil::encodeFrame(std::span<const uint8_t> frame) {
    if (!_initialized || !_encoder) return {};
    // At 16 kHz mono the frame must be exactly 640 samples of two bytes, 1280 bytes.
    if (frame.size() != frameBytes()) return {};
    uint8_t packet[kMaxPacketSize] = {};
    int n = opus_encode(_encoder, reinterpret_cast<const opus_int16*>(frame.data()), _frameSize, packet,
                        opus_int32(kMaxPacketSize));
    if (n < 0) {
        Logger::shared().errorWithTag(kOpusUtilTag, std::string("opus_encode failed: ") + opus_strerror(n));
        return {};
    }
    return makeRecord(std::span<const uint8_t>(packet, size_t(n)));
}

void OpusUtil::writeFrame(std::span<const uint8_t> record) {
    if (_fd < 0 || record.empty() || _writeError) return;
    errno = 0;
    if (writeAll(_fd, record.data(), record.size()) == record.size()) {
        _fileSize += off_t(record.size());
        return;
    }
    // _fileSize counts only whole records, so cutting the file back to it removes the partial one.
    _writeError = errno ? errno : EIO;
    // The file must always end with a whole record.
    if (::ftruncate(_fd, _fileSize) == 0) ::lseek(_fd, _fileSize, SEEK_SET);
    Logger::shared().errorWithTag(kOpusUtilTag, "Failed to write opus record.");
}

void OpusUtil::reset() {
    close();
    // Restores the 40 ms frame length before the new encoder is built.
    _frameSize = _sampleRate / 25;
    int error = OPUS_OK;
    if (createEncoder(&error)) {
        Logger::shared().infoWithTag(kOpusUtilTag, "Opus encoder reset done");
    } else {
        Logger::shared().errorWithTag(kOpusUtilTag, std::string("Opus reset failed: ") + opus_strerror(error));
        _initialized = false;
    }
}

void OpusUtil::close() {
    // With the encoder gone, encodeFrame gives nothing until reset builds another.
    if (_encoder) opus_encoder_destroy(_encoder);
    _encoder = nullptr;
    if (_fd >= 0) {
        // The records are on the disk before the stop answers, as the WAV file's samples are.
        errno = 0;
        if (!syncFileData(_fd)) {
            // A flush failure is recorded only when no earlier error is, keeping the first.
            if (!_writeError) _writeError = errno ? errno : EIO;
            Logger::shared().errorWithTag(kOpusUtilTag, "Failed to flush the opus file to the disk.");
        }
        ::close(_fd);
    }
    _fd = -1;
    _initialized = false;
}

}  // namespace host
