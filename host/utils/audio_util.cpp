/*
 * Reads a WAV file's duration in milliseconds from its RIFF header. getWavDuration opens the file
 * at its end to learn the size, rewinds, and lets wavDurationMs walk the chunks; every failure
 * becomes -1 and a syslog line.
 */
#include "audio_util.h"

#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace host {
namespace {

uint32_t le32(const char* p) {
    // The uint8_t casts keep a signed char's sign bit out of the higher bytes.
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// Walks the RIFF chunks for the byte rate and the data length. A data length larger than what
// the file holds (a file still being written) counts the bytes present.
int64_t wavDurationMs(std::ifstream& in, int64_t fileSize) {
    char riff[12];
    if (!in.read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
    uint32_t byteRate = 0;
    int64_t pos = 12;
    while (pos + 8 <= fileSize) {
        char chunk[8];
        in.seekg(pos);
        if (!in.read(chunk, 8)) return -1;
        uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            char fmt[16];
            if (size < 16 || !in.read(fmt, 16)) return -1;
            byteRate = le32(fmt + 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk before any fmt chunk leaves no rate to divide by.
            if (byteRate == 0) return -1;
            int64_t present = std::min<int64_t>(size, fileSize - pos - 8);
            // A 16 kHz mono 16-bit file has a byte rate of 32000, so 48000 data bytes give 48000 *
            // 1000 / 32000 = 1500 ms.
            return present * 1000 / byteRate;
        }
        // A chunk body of odd size is followed by one padding byte, which the next header comes
        // after.
        pos += 8 + int64_t(size) + (size & 1);
    }
    return -1;
}

}  // namespace

int64_t AudioUtil::getWavDuration(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        syslog(LOG_INFO, "[AudioUtil] File not found at path: %s", path.c_str());
        return -1;
    }
    int64_t fileSize = in.tellg();
    in.seekg(0);
    int64_t duration = wavDurationMs(in, fileSize);
    if (duration < 0) {
        syslog(LOG_INFO, "[AudioUtil] Failed to get duration for: %s", path.c_str());
        return -1;
    }
    syslog(LOG_INFO, "[AudioUtil] Duration for %s: %lld ms", path.c_str(), static_cast<long long>(duration));
    return duration;
}

}  // namespace host
