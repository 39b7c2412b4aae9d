#pragma once
// The recorder's framed protocol: JSON command frames as lower-case hex text, and the parser
// that finds the JSON object in an answer. Stateless; safe on any thread.
//
// Frame: header (14 bytes, see ProtocolHeader), module id, message id, data, CRC-8 (polynomial
// 0x07, initial 0, not reflected) over everything before it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "protocol_header.h"

namespace app {

// Text that is not hexadecimal.
class ProtocolFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// An odd number of digits, or a length field that does not fit the bytes.
class ProtocolRangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

class ProtocolUtil {
public:
    // The 16-bit length counts data + 3, so one frame carries at most this many data bytes.
    static constexpr int kMaxDataBytes = 0xFFFF - 3;

    // One JSON command frame (version 1, opCode 1, a random sequence id, module 1, message 1) as
    // lower-case hex. The empty text when the encoded command does not fit one frame.
    static QString appendRequestData(const nlohmann::ordered_json& map);
    static QString appendRequestData(const nlohmann::ordered_json& map, uint16_t sequenceId);

    // One frame -> {"header": {...}, "payload": {"moduleID", "msgID", "data": object},
    // "checkSum"} or {"error": text}. Throws ProtocolFormatError for text that is not hex and
    // ProtocolRangeError for an odd digit count or a length below 3 or past the end.
    // The checksum compared is the last byte of the text, wherever the frame ends. Data nested
    // more than a few levels deep is refused with the JSON parsing error.
    static nlohmann::ordered_json parseHexData(const QString& hex);

    // The JSON object of the first frame in an answer that may hold several frames or stray
    // bytes, or nothing. Never throws: text that cannot be read gives nothing.
    static std::optional<nlohmann::ordered_json> getJsonDataFromHex(const QString& hex);

    // Uniform in 0..65534: sequence ids and "optNum".
    static uint16_t randomId();

    static uint8_t crc8(const uint8_t* data, size_t size, uint8_t crc = 0);
    static QString toHex(const QByteArray& bytes);  // lower case

    // Pieces between occurrences of "AAFF" (any case, any position, no overlaps).
    static QStringList _splitHexByHeader(const QString& hex);
    static QByteArray _hexToUint8List(const QString& hex);
    static uint8_t _calculateChecksum(const QByteArray& header, const QByteArray& payload);
};

}  // namespace app
