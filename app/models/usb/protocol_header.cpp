/*
 * Writes a header field by field into 14 bytes and reads it back the same way. startFlag, handle
 * and sequenceId are big-endian and length is little-endian.
 */
#include "protocol_header.h"

namespace app {

QByteArray ProtocolHeader::toData() const {
    QByteArray bytes(kSize, '\0');
    auto* b = reinterpret_cast<uint8_t*>(bytes.data());
    b[0] = uint8_t(startFlag >> 24);
    b[1] = uint8_t(startFlag >> 16);
    b[2] = uint8_t(startFlag >> 8);
    b[3] = uint8_t(startFlag);
    b[4] = uint8_t(handle >> 24);
    b[5] = uint8_t(handle >> 16);
    b[6] = uint8_t(handle >> 8);
    b[7] = uint8_t(handle);
    b[8] = version;
    b[9] = opCode;
    b[10] = uint8_t(sequenceId >> 8);
    b[11] = uint8_t(sequenceId);
    // Low byte first: a length of 0x0103 is written as 03 01.
    b[12] = uint8_t(length);
    b[13] = uint8_t(length >> 8);
    return bytes;
}

std::optional<ProtocolHeader> ProtocolHeader::headerFromData(const QByteArray& bytes) {
    if (bytes.size() < kSize) return std::nullopt;
    auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    ProtocolHeader h;
    h.startFlag = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    h.handle = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    h.version = b[8];
    h.opCode = b[9];
    h.sequenceId = uint16_t(b[10] << 8 | b[11]);
    // b[13] is promoted to int before the shift, so its high byte survives; for 03 01 this gives
    // 0x0103.
    h.length = uint16_t(b[12] | b[13] << 8);
    return h;
}

}  // namespace app
