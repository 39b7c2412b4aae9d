#pragma once
// A WAV file's frames as floats from any frame on: the player reads the stretch it plays next.
// Frames before the first or after the last read as silence, so a read near either end needs no
// care from its caller.
#include <QString>
#include <vector>

#include "pages/detail_transcribe/wav_probe.h"

namespace app {

class WavSamples {
public:
    WavSamples() = default;
    ~WavSamples();
    WavSamples(const WavSamples&) = delete;
    WavSamples& operator=(const WavSamples&) = delete;

    // Opens the file for reading in `format`; false when it cannot be opened.
    bool open(const QString& path, const WavFormat& format);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const WavFormat& format() const { return format_; }

    // `count` frames from `first` on into `out` (count * channels floats, interleaved, -1..1).
    // False when the file could not be read; `out` then holds silence where it failed.
    bool read(qint64 first, qint64 count, float* out);

private:
    int fd_ = -1;
    WavFormat format_;
    std::vector<unsigned char> bytes_;
};

}  // namespace app
