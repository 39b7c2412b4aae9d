#pragma once
// Writes a WAV file of 16-bit PCM. Samples are gathered and written every quarter of a second of
// audio, each time followed by a patch of the header, so a recording cut short by a crash is still
// a playable file that lacks at most its last 250 ms; flush() writes what is gathered at once.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host {

struct StopResult {
    int success = -1;
    int duration = 0;  // milliseconds, whole seconds only
    int size = 0;      // bytes of the whole file
    static StopResult failure() { return {}; }
};

class WavUtil {
public:
    static constexpr size_t kHeaderSize = 44;
    // Samples are written once this share of a second has gathered (250 ms).
    static constexpr uint32_t kFlushesPerSecond = 4;

    // Creates (or truncates) the file, owner-only, never through a symbolic link, and writes the
    // header. On failure the writer has no file: it ignores samples and closes with a failure.
    WavUtil(const std::string& path, int sampleRate, int channels, int bitsPerSample);
    ~WavUtil();
    WavUtil(const WavUtil&) = delete;
    WavUtil& operator=(const WavUtil&) = delete;

    bool isOpen() const { return _fd >= 0; }
    // The system error of the first failed creation or write, 0 while every write succeeded.
    // After a failed write the file keeps what it holds and further samples are ignored, so it
    // never has a gap.
    int writeError() const { return _writeError; }
    void writeSamples(const int16_t* samples, size_t count);
    void writeSamples(std::span<const int16_t> samples) { writeSamples(samples.data(), samples.size()); }
    // Writes the gathered samples and patches the header: the file then holds every sample so far.
    void flush();
    // Writes what is gathered, patches the header and flushes the file to the disk (a failed flush
    // counts as a write error) before closing it.
    StopResult close();

    // Sample bytes in the file (and still to be written).
    uint32_t dataLength() const { return _dataLength + uint32_t(_pending.size()); }
    // The 44-byte header for the given data length.
    static void makeHeader(uint8_t out[kHeaderSize], int sampleRate, int channels, int bitsPerSample,
                           uint32_t dataLength);

private:
    bool writeWavHeader();
    bool updateWavHeader();
    // Writes the gathered samples and counts the whole frames that reached the file.
    void flushPending();
    uint32_t bytesPerSecond() const;

    int _fd = -1;
    int _writeError = 0;
    uint32_t _dataLength = 0;  // bytes actually in the file
    std::vector<uint8_t> _pending;
    int _sampleRate;
    int _channels;
    int _bitsPerSample;
    std::string _path;
};

}  // namespace host
