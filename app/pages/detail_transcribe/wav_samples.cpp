/*
 * Reads stretches of a WAV file's frames through a POSIX descriptor and turns them into
 * interleaved floats. open keeps the descriptor and the WavFormat that the probe found. read clips
 * the requested range to the file, fetches the bytes with pread into a reused buffer and hands
 * them to decode. Silence is left wherever the range lies outside the file or the read comes up
 * short.
 */
#include "wav_samples.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace app {

namespace {
// Each encoding is scaled by its full range so the results lie in -1..1. 8-bit samples are
// unsigned around 128, so 0 gives -1 and 255 gives about 0.992. The signed encodings divide by
// 2^15 or 2^31.
void decode(const unsigned char* in, qint64 samples, WavFormat::Encoding encoding, float* out) {
    switch (encoding) {
    case WavFormat::Encoding::Unsigned8:
        for (qint64 i = 0; i < samples; ++i) out[i] = (float(in[i]) - 128.0f) / 128.0f;
        break;
    case WavFormat::Encoding::Signed16:
        for (qint64 i = 0; i < samples; ++i) out[i] = float(qFromLittleEndian<qint16>(in + 2 * i)) / 32768.0f;
        break;
    case WavFormat::Encoding::Signed24:
        for (qint64 i = 0; i < samples; ++i) {
            const unsigned char* s = in + 3 * i;
            // The three bytes go to the top of a 32-bit value, whose sign is then theirs.
            const qint32 v = qint32(quint32(s[0]) << 8 | quint32(s[1]) << 16 | quint32(s[2]) << 24);
            out[i] = float(v) / 2147483648.0f;
        }
        break;
    case WavFormat::Encoding::Signed32:
        for (qint64 i = 0; i < samples; ++i) out[i] = float(qFromLittleEndian<qint32>(in + 4 * i)) / 2147483648.0f;
        break;
    case WavFormat::Encoding::Float32:
        for (qint64 i = 0; i < samples; ++i) {
            const float v = qFromLittleEndian<float>(in + 4 * i);
            // A damaged file's floats are kept to the range a sound server expects.
            out[i] = v == v ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        }
        break;
    }
}
}  // namespace

WavSamples::~WavSamples() { close(); }

bool WavSamples::open(const QString& path, const WavFormat& format) {
    // Any earlier descriptor is closed first, so reopening does not leak it. The format is stored
    // even when the open fails.
    close();
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    format_ = format;
    return fd_ >= 0;
}

void WavSamples::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool WavSamples::read(qint64 first, qint64 count, float* out) {
    const int channels = format_.channels;
    // Zeroing the whole output first is what makes frames before 0, frames past format_.frames and
    // bytes missing after a short read all come out silent.
    std::fill(out, out + count * channels, 0.0f);
    // Example: first = -10 and count = 100 in a 50-frame file read frames 0..49 into out, starting
    // at frame slot 10.
    const qint64 from = std::max<qint64>(first, 0), to = std::min(first + count, format_.frames);
    if (from >= to) return true;
    if (fd_ < 0) return false;
    const size_t bytes = size_t(to - from) * size_t(format_.bytesPerFrame);
    bytes_.resize(bytes);
    size_t got = 0;
    // pread carries its own offset, so reads neither depend on nor move a shared file position.
    const off_t offset = off_t(format_.dataOffset + from * format_.bytesPerFrame);
    while (got < bytes) {
        const ssize_t n = ::pread(fd_, bytes_.data() + got, bytes - got, offset + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // an error, or a file that became shorter: what is missing stays silent
        got += size_t(n);
    }
    // Only the whole frames received are decoded; a trailing partial frame stays silent.
    const qint64 frames = qint64(got) / format_.bytesPerFrame;
    decode(bytes_.data(), frames * channels, format_.encoding, out + (from - first) * channels);
    return got == bytes;
}

}  // namespace app
