#pragma once
// Reads a WAV file's chunks without decoding its samples: the sample format and where the samples
// lie. A data chunk that claims more than the file holds (a recording cut short, a header written
// with a placeholder length) counts only the whole frames that are there.
#include <QString>
#include <optional>

namespace app {

struct WavFormat {
    enum class Encoding { Unsigned8, Signed16, Signed24, Signed32, Float32 };
    Encoding encoding = Encoding::Signed16;
    int channels = 0;
    int sampleRate = 0;
    int bytesPerFrame = 0;  // the file's block alignment
    qint64 dataOffset = 0;  // where the first frame starts
    qint64 frames = 0;      // whole frames the file holds

    int bytesPerSample() const;
    qint64 durationMs() const { return sampleRate > 0 ? frames * 1000 / sampleRate : 0; }
};

class WavProbe {
public:
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxSampleRate = 384000;

    // The format of a RIFF WAVE file of integer PCM (8 to 32 bits) or 32-bit floats; nothing for
    // anything else (not a WAV, another encoding, a header that makes no sense), with the reason
    // in `problem`. A WAV without samples has a format with no frames.
    static std::optional<WavFormat> read(const QString& path, QString* problem = nullptr);
};

}  // namespace app
