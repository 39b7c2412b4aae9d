/*
 * Builds one recorder audio frame by hand: a big-endian header, a little-endian length, module and
 * message ids, the PCM bytes and a CRC-8 over everything before it.
 */
#include "pcm_data.h"

#include "protocol_util.h"

namespace app {

void PcmData::_int32BE(QByteArray& out, uint32_t value) {
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void PcmData::_int16LE(QByteArray& out, uint16_t value) { out.append(char(value)).append(char(value >> 8)); }

uint8_t PcmData::_calculateCRC8(const QByteArray& bytes) {
    return ProtocolUtil::crc8(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

QByteArray PcmData::toBytes() const {
    // kMaxDataBytes is 65,532 because the length field holds data + 3, and 65,532 + 3 = 65,535 is
    // the largest value 16 bits can hold.
    if (pcm_.size() > ProtocolUtil::kMaxDataBytes) return {};
    QByteArray frame;
    frame.reserve(ProtocolHeader::kSize + 3 + pcm_.size());
    _int32BE(frame, ProtocolHeader::kStartFlag);
    _int32BE(frame, 0);                     // handle
    frame.append(char(0)).append(char(3));  // version, opCode
    frame.append(char(0)).append(char(0));  // sequenceId
    // Length counts module id, message id, PCM and the CRC byte still to come.
    _int16LE(frame, uint16_t(pcm_.size() + 3));
    frame.append(char(5)).append(char(1));  // moduleID, msgID
    frame.append(pcm_);
    frame.append(char(_calculateCRC8(frame)));
    return frame;
}

}  // namespace app
