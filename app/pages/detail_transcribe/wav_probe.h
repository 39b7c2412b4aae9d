#pragma once
// Looks into a WAV file's chunks without decoding it: a recording cut off right after its header
// plays nothing, and the player gives no error for it.
#include <QString>

namespace app {

class WavProbe {
public:
    // True when the file is a RIFF WAVE whose sample data is empty (no data chunk, a data chunk of
    // length 0, or the file ends where the samples would begin). False for anything else,
    // including files that are not WAV: the player judges those.
    static bool holdsNoSamples(const QString& path);
};

}  // namespace app
