/*
 * Splits a byte stream into recorder frames and builds frames to send. FrameReader buffers the fed
 * bytes, and each next() call returns at most one event: stray bytes dropped before a start flag,
 * a bad length, or one complete frame with its CRC checked. encodeFrame writes the same layout, so
 * its output read back gives the fields it was given.
 */
#include "sim_frame.h"

#include <algorithm>

namespace recorder_sim {
namespace {
constexpr uint8_t kStart[4] = {0xAA, 0xFF, 0x55, 0x00};
// Start flag, handle, version, opcode, sequence id and length take 4+4+1+1+2+2 = 14 bytes.
constexpr size_t kHeader = 14;
}  // namespace

uint8_t crc8Bitwise(const uint8_t* data, size_t size) {
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // Starts at 0 and applies no final xor, so encodeFrame and next() agree only because both
        // call this.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x07) : uint8_t(crc << 1);
    }
    return crc;
}

void FrameReader::feed(const uint8_t* data, size_t size) { buffer_.insert(buffer_.end(), data, data + size); }

std::optional<FrameReader::Event> FrameReader::next() {
    if (buffer_.empty()) return std::nullopt;
    // Bytes before a start flag are stray.
    auto at = std::search(buffer_.begin(), buffer_.end(), std::begin(kStart), std::end(kStart));
    if (at != buffer_.begin()) {
        // Keep a possible partial start flag at the end.
        size_t drop =
            at == buffer_.end() ? (buffer_.size() > 3 ? buffer_.size() - 3 : 0) : size_t(at - buffer_.begin());
        if (drop == 0) return std::nullopt;
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(drop));
        return Event{Event::Kind::Stray, {}, drop};
    }
    if (buffer_.size() < kHeader) return std::nullopt;
    RawFrame f;
    const uint8_t* b = buffer_.data();
    f.startFlag = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    f.handle = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    f.version = b[8];
    f.opCode = b[9];
    f.sequenceId = uint16_t(b[10] << 8 | b[11]);
    // Little-endian, unlike the other fields; it counts module id, message id, data and checksum,
    // so 3 means empty data.
    f.length = uint16_t(b[12] | b[13] << 8);
    if (f.length < 3) {
        // Drops just the start flag, so a real flag later in the buffer can still be found.
        buffer_.erase(buffer_.begin(), buffer_.begin() + 4);
        return Event{Event::Kind::BadLength, f, 0};
    }
    size_t total = kHeader + f.length;
    if (buffer_.size() < total) return std::nullopt;
    f.moduleId = b[14];
    f.msgId = b[15];
    f.data.assign(b + 16, b + total - 1);
    f.checkSum = b[total - 1];
    f.checkSumOk = crc8Bitwise(b, total - 1) == f.checkSum;
    buffer_.erase(buffer_.begin(), buffer_.begin() + long(total));
    return Event{Event::Kind::Frame, std::move(f), 0};
}

Bytes encodeFrame(const FrameShape& s, const Bytes& data, bool badCheckSum) {
    Bytes out = {0xAA, 0xFF, 0x55, 0x00};
    for (int shift : {24, 16, 8, 0}) out.push_back(uint8_t(s.handle >> shift));
    out.push_back(s.version);
    out.push_back(s.opCode);
    out.push_back(uint8_t(s.sequenceId >> 8));
    out.push_back(uint8_t(s.sequenceId));
    uint16_t length = uint16_t(data.size() + 3);
    out.push_back(uint8_t(length));
    out.push_back(uint8_t(length >> 8));
    out.push_back(s.moduleId);
    out.push_back(s.msgId);
    out.insert(out.end(), data.begin(), data.end());
    uint8_t crc = crc8Bitwise(out.data(), out.size());
    // Xor with a nonzero constant always changes the CRC.
    out.push_back(badCheckSum ? uint8_t(crc ^ 0x5A) : crc);
    return out;
}

Bytes jsonBytes(const Json& value) {
    std::string text = value.dump();
    return Bytes(text.begin(), text.end());
}

}  // namespace recorder_sim
