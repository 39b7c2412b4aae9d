/*
 * Walks a RIFF WAVE file's chunk list to learn the sample format and where the samples lie,
 * without reading any samples. read checks the 12-byte header and then steps from chunk to chunk.
 * A "fmt " chunk is parsed into a WavFormat through encodingOf and the channel, rate and
 * block-alignment checks. The first "data" chunk after it sets dataOffset and the whole-frame
 * count and ends the walk. Each refusal goes through refuse, which fills the optional reason and
 * returns nothing.
 */
#include "wav_probe.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace app {

namespace {
// Format tags of the fmt chunk: integer PCM, IEEE float, and the extensible form, whose real tag
// is held in its sub-format.
constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

// The reason is written only when the caller passed a place for it. The result is always empty, so
// each failing path can return it directly.
std::optional<WavFormat> refuse(QString* problem, const char* why) {
    if (problem) *problem = QString::fromLatin1(why);
    return std::nullopt;
}

// Floats are accepted only at 32 bits, and integer PCM only at 8, 16, 24 or 32 bits. Any other
// pair, such as PCM at 12 bits or float at 64, gives nothing and the file is refused.
std::optional<WavFormat::Encoding> encodingOf(quint16 tag, int bits) {
    if (tag == kFormatFloat) return bits == 32 ? std::optional(WavFormat::Encoding::Float32) : std::nullopt;
    if (tag != kFormatPcm) return std::nullopt;
    switch (bits) {
    case 8: return WavFormat::Encoding::Unsigned8;
    case 16: return WavFormat::Encoding::Signed16;
    case 24: return WavFormat::Encoding::Signed24;
    case 32: return WavFormat::Encoding::Signed32;
    default: return std::nullopt;
    }
}
}  // namespace

// The width of one channel's sample. Multiplied by the channel count it gives the frame size,
// which is checked against the file's block alignment. The final 0 is reached only for a value
// outside the enum.
int WavFormat::bytesPerSample() const {
    switch (encoding) {
    case Encoding::Unsigned8: return 1;
    case Encoding::Signed16: return 2;
    case Encoding::Signed24: return 3;
    case Encoding::Signed32:
    case Encoding::Float32: return 4;
    }
    return 0;
}

std::optional<WavFormat> WavProbe::read(const QString& path, QString* problem) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refuse(problem, "cannot open the file");
    // "RIFF" must be at offset 0 and "WAVE" at offset 8; the size field between them is not read.
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || std::memcmp(riff.constData(), "RIFF", 4) != 0 ||
        std::memcmp(riff.constData() + 8, "WAVE", 4) != 0)
        return refuse(problem, "not a RIFF WAVE file");
    const qint64 size = file.size();
    std::optional<WavFormat> format;
    // Chunks follow one another, each an id, a 32-bit length and its bytes padded to an even length.
    qint64 at = 12;
    // The walk ends when fewer than 8 bytes remain for a chunk header. Each step seeks to its
    // header because reading a fmt body leaves the position inside that chunk.
    while (at + 8 <= size) {
        if (!file.seek(at)) return refuse(problem, "cannot read the file");
        const QByteArray head = file.read(8);
        if (head.size() < 8) return refuse(problem, "cannot read the file");
        // The length is an unsigned 32-bit value widened to qint64, so lengths up to 4 GiB stay
        // positive in the arithmetic below.
        const qint64 length = qFromLittleEndian<quint32>(head.constData() + 4);
        if (std::memcmp(head.constData(), "fmt ", 4) == 0) {
            // At most 40 bytes are read: 16 hold the plain fields, and 26 reach the extensible
            // sub-format's tag. A shorter body yields fewer bytes and is refused below 16.
            const QByteArray fmt = file.read(std::min<qint64>(length, 40));
            if (fmt.size() < 16) return refuse(problem, "format chunk too short");
            quint16 tag = qFromLittleEndian<quint16>(fmt.constData());
            const int channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            const qint64 rate = qFromLittleEndian<quint32>(fmt.constData() + 4);
            const int blockAlign = qFromLittleEndian<quint16>(fmt.constData() + 12);
            const int bits = qFromLittleEndian<quint16>(fmt.constData() + 14);
            // The extensible form names the encoding in the first two bytes of its sub-format.
            if (tag == kFormatExtensible) {
                if (fmt.size() < 26) return refuse(problem, "extensible format chunk too short");
                tag = qFromLittleEndian<quint16>(fmt.constData() + 24);
            }
            const std::optional<WavFormat::Encoding> encoding = encodingOf(tag, bits);
            if (!encoding) return refuse(problem, "unsupported sample encoding");
            if (channels < 1 || channels > kMaxChannels) return refuse(problem, "unsupported channel count");
            if (rate < 1 || rate > kMaxSampleRate) return refuse(problem, "unsupported sample rate");
            WavFormat f;
            f.encoding = *encoding;
            f.channels = channels;
            f.sampleRate = int(rate);
            f.bytesPerFrame = f.bytesPerSample() * channels;
            // A header whose alignment disagrees is refused, for example 16-bit stereo (2 * 2 = 4)
            // declaring 2. This keeps offsets computed from bytesPerFrame in step with the file.
            if (blockAlign != f.bytesPerFrame) return refuse(problem, "block alignment does not match the format");
            // A later fmt chunk replaces an earlier one; only the format in force when data is met
            // counts.
            format = f;
        } else if (std::memcmp(head.constData(), "data", 4) == 0) {
            if (!format) return refuse(problem, "samples before their format");
            format->dataOffset = at + 8;
            // The claimed length is capped by the bytes actually after the header, and any partial
            // frame is dropped. Example: length 1,000,000, 400,002 bytes left and 4-byte frames
            // give 100,000 frames.
            format->frames = std::min(length, size - (at + 8)) / format->bytesPerFrame;
            return format;
        }
        // The pad byte of an odd length is skipped: a 9-byte chunk at 36 moves the walk to 36 + 8
        // + 9 + 1 = 54.
        at += 8 + length + (length & 1);
    }
    if (!format) return refuse(problem, "no format chunk");
    // Without a data chunk the format is still returned, with its offset at the file's end.
    format->dataOffset = size;
    format->frames = 0;  // no data chunk: nothing to play
    return format;
}

}  // namespace app
