#pragma once
// One audio frame for the recorder: version 0, opCode 3, sequence 0, module 5, message 1, the
// PCM bytes (16 kHz mono 16-bit little-endian) and the CRC-8.
#include <QByteArray>
#include <cstdint>

namespace app {

class PcmData {
public:
    explicit PcmData(QByteArray pcm) : pcm_(std::move(pcm)) {}
    const QByteArray& pcm() const { return pcm_; }

    // The whole frame as bytes. Empty when the PCM does not fit one frame (more than 65,532
    // bytes), since the 16-bit length would wrap and the recorder would read a corrupt frame.
    QByteArray toBytes() const;

    static void _int32BE(QByteArray& out, uint32_t value);
    static void _int16LE(QByteArray& out, uint16_t value);
    static uint8_t _calculateCRC8(const QByteArray& bytes);

private:
    QByteArray pcm_;
};

}  // namespace app
