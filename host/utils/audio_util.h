#pragma once
// The duration of an audio file.
#include <cstdint>
#include <string>

namespace host {

class AudioUtil {
public:
    // Milliseconds of a PCM WAV file (truncated), or -1 when the file is missing or not one.
    static int64_t getWavDuration(const std::string& path);
};

}  // namespace host
