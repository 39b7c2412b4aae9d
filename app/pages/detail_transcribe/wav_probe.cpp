#include "wav_probe.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace app {

bool WavProbe::holdsNoSamples(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || std::memcmp(riff.constData(), "RIFF", 4) != 0 ||
        std::memcmp(riff.constData() + 8, "WAVE", 4) != 0)
        return false;
    const qint64 size = file.size();
    // Chunks follow one another, each an id, a 32-bit length and its bytes padded to an even length.
    qint64 at = 12;
    while (at + 8 <= size) {
        if (!file.seek(at)) return false;
        const QByteArray head = file.read(8);
        if (head.size() < 8) return false;
        const qint64 length = qFromLittleEndian<quint32>(head.constData() + 4);
        if (std::memcmp(head.constData(), "data", 4) == 0) return std::min(length, size - (at + 8)) <= 0;
        at += 8 + length + (length & 1);
    }
    return true;
}

}  // namespace app
