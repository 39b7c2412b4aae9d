#pragma once
// The 14-byte header of a recorder frame. startFlag, handle and sequenceId are big-endian,
// length is little-endian and counts module id, message id, data and checksum (n + 3).
#include <QByteArray>
#include <cstdint>
#include <optional>

namespace app {

struct ProtocolHeader {
    static constexpr int kSize = 14;
    static constexpr uint32_t kStartFlag = 0xAAFF5500;

    uint32_t startFlag = kStartFlag;
    uint32_t handle = 0;
    uint8_t version = 0;
    uint8_t opCode = 0;
    uint16_t sequenceId = 0;
    uint16_t length = 0;

    QByteArray toData() const;
    // Reads the first 14 bytes; checks no value. Nothing when fewer bytes are given.
    static std::optional<ProtocolHeader> headerFromData(const QByteArray& bytes);
};

struct ProtocolPayload {
    uint8_t moduleID = 0;
    uint8_t msgID = 0;
    QByteArray data;
};

// The frame's last byte as the parser read it.
struct ProtocolCheckSum {
    uint8_t value = 0;
};

}  // namespace app
