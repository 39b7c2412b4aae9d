#pragma once
// Encodes 40 ms frames of 16-bit PCM into Opus packets and appends them to the packet file as
// records: a 2-byte big-endian length, then the packet.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct OpusEncoder;

namespace host {

class OpusUtil {
public:
    static constexpr size_t kMaxPacketSize = 1276;

    // Nothing when the encoder cannot be created.
    static std::unique_ptr<OpusUtil> create(int sampleRate, int channels);
    ~OpusUtil();
    OpusUtil(const OpusUtil&) = delete;
    OpusUtil& operator=(const OpusUtil&) = delete;

    // Creates or truncates the packet file (owner-only, never through a symbolic link).
    bool openWithPath(const std::string& path);
    // One record for exactly one frame (frameSize samples), or an empty result.
    std::vector<uint8_t> encodeFrame(std::span<const uint8_t> frame);
    // Appends a whole record; a record that cannot be written whole is taken back.
    void writeFrame(std::span<const uint8_t> record);
    // Closes the file and starts a fresh encoder; records are written again only after openWithPath.
    void reset();
    // Flushes the packet file to the disk (a failed flush counts as a write error) and closes it.
    void close();

    int frameSize() const { return _frameSize; }
    size_t frameBytes() const { return size_t(_frameSize) * size_t(_channels) * 2; }
    bool isFileOpen() const { return _fd >= 0; }
    // The system error of the first failed opening or write of the packet file, 0 while every one
    // succeeded. After a failed write no further record is written, so the file has no gap.
    int writeError() const { return _writeError; }

    static std::vector<uint8_t> makeRecord(std::span<const uint8_t> packet);

private:
    OpusUtil(int sampleRate, int channels);
    bool createEncoder(int* error);

    OpusEncoder* _encoder = nullptr;
    int _sampleRate;
    int _channels;
    int _frameSize;
    bool _initialized = false;
    int _fd = -1;
    int _writeError = 0;
    off_t _fileSize = 0;
    std::string _filePath;
};

}  // namespace host
