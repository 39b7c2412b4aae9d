/*
 * Encodes JSON commands as CRC-8 checked recorder frames in hex text, and decodes answers back
 * into JSON. Hex text becomes bytes in _hexToUint8List. readFrame then checks header, length and
 * checksum and parses the JSON object. parseHexData or getJsonDataFromHex shape that result.
 */
#include "protocol_util.h"

#include <array>
#include <random>

namespace app {
namespace {

using json = nlohmann::ordered_json;

// Entry i is the CRC-8 of the single byte i, so crc8 handles each byte with one lookup instead of
// eight shifts.
constexpr std::array<uint8_t, 256> makeCrcTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = uint8_t(i);
        // A set top bit shifted out folds in the polynomial: for i = 1 the bit reaches the top in
        // seven steps and the eighth gives 0x07.
        for (int bit = 0; bit < 8; ++bit) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        table[size_t(i)] = crc;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kCrcTable = makeCrcTable();

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

json errorResult(const std::string& text) { return json{{"error", text}}; }

// The recorder's answers are flat objects; deeper nesting is refused before it can exhaust the
// stack of whatever thread parses it.
constexpr int kMaxJsonNesting = 16;
struct NestingTooDeep {};

json parseLimited(const QByteArray& text) {
    // Throwing when an object or array opens at depth 16 or more stops parsing before the deeper
    // value is built.
    auto limitNesting = [](int depth, json::parse_event_t event, json&) {
        bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= kMaxJsonNesting) throw NestingTooDeep{};
        return true;
    };
    return json::parse(text.constData(), text.constData() + text.size(), limitNesting);
}

// One frame read as parseHexData reads it: the header, module and message ids, the last byte
// as checksum and the decoded object; or the reason it is not one. Throws as parseHexData does.
struct Frame {
    ProtocolHeader header;
    uint8_t moduleID = 0;
    uint8_t msgID = 0;
    uint8_t checkSum = 0;
    json data;
};
// Soft failures set error and return nothing; only a bad length field throws, so the caller
// decides whether that ends its search.
std::optional<Frame> readFrame(const QByteArray& bytes, std::string& error) {
    std::optional<ProtocolHeader> header = ProtocolHeader::headerFromData(bytes);
    if (!header) {
        error = "Invalid header";
        return std::nullopt;
    }
    // Below 3 the module and message id reads further down could run past the payload.
    if (header->length < 3) throw ProtocolRangeError("frame length below 3");
    // The payload runs from byte 14 up to 13 + length; it must lie inside the bytes.
    qsizetype payloadEnd = 13 + qsizetype(header->length);
    if (payloadEnd > bytes.size()) throw ProtocolRangeError("frame length past the end of the bytes");

    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.constData());
    // With length 5 (two data bytes), payloadEnd is 18: the CRC covers bytes 0 to 17, and a
    // complete 19-byte frame has its checksum at index 18, its last byte.
    auto checkSum = uint8_t(bytes.back());
    if (checkSum != ProtocolUtil::crc8(raw, size_t(payloadEnd))) {
        error = "Checksum verification failed";
        return std::nullopt;
    }
    // Module and message ids are bytes 14 and 15; the length checks above ensure both exist.
    Frame frame{*header, raw[ProtocolHeader::kSize], raw[ProtocolHeader::kSize + 1], checkSum, json()};
    // The JSON text is bytes 16 up to payloadEnd, length - 3 of them, viewed in place without a
    // copy, so it must not outlive bytes.
    const QByteArray text =
        QByteArray::fromRawData(bytes.constData() + ProtocolHeader::kSize + 2, payloadEnd - ProtocolHeader::kSize - 2);
    try {
        frame.data = parseLimited(text);
    } catch (const json::exception& e) {
        error = std::string("JSON parsing failed: ") + e.what();
        return std::nullopt;
    } catch (const NestingTooDeep&) {
        error = "JSON parsing failed: nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels";
        return std::nullopt;
    }
    // Valid JSON such as a number or an array is still refused, so callers can treat data as an
    // object.
    if (!frame.data.is_object()) {
        error = "JSON parsing failed: the data is not a JSON object but " + std::string(frame.data.type_name());
        return std::nullopt;
    }
    return frame;
}

}  // namespace

uint8_t ProtocolUtil::crc8(const uint8_t* data, size_t size, uint8_t crc) {
    for (size_t i = 0; i < size; ++i) crc = kCrcTable[crc ^ data[i]];
    return crc;
}

uint8_t ProtocolUtil::_calculateChecksum(const QByteArray& header, const QByteArray& payload) {
    uint8_t crc = crc8(reinterpret_cast<const uint8_t*>(header.constData()), size_t(header.size()));
    return crc8(reinterpret_cast<const uint8_t*>(payload.constData()), size_t(payload.size()), crc);
}

uint16_t ProtocolUtil::randomId() {
    // One engine per thread, seeded once from random_device, so threads never share generator
    // state.
    thread_local std::mt19937 engine{std::random_device{}()};
    return uint16_t(std::uniform_int_distribution<int>(0, 65534)(engine));
}

QString ProtocolUtil::toHex(const QByteArray& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString hex(bytes.size() * 2, Qt::Uninitialized);
    QChar* out = hex.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        auto b = uint8_t(bytes[i]);
        out[2 * i] = QLatin1Char(kDigits[b >> 4]);
        out[2 * i + 1] = QLatin1Char(kDigits[b & 0x0F]);
    }
    return hex;
}

QString ProtocolUtil::appendRequestData(const nlohmann::ordered_json& map) {
    return appendRequestData(map, randomId());
}

QString ProtocolUtil::appendRequestData(const nlohmann::ordered_json& map, uint16_t sequenceId) {
    // Compact, keys in order, non-ASCII as UTF-8 (not escaped).
    std::string text = map.dump(-1, ' ', false, json::error_handler_t::replace);
    // Past 65,532 bytes the length would wrap, so the empty text is returned instead of a corrupt
    // frame.
    if (text.size() > size_t(kMaxDataBytes)) return {};
    ProtocolHeader header;
    header.version = 1;
    header.opCode = 1;
    header.sequenceId = sequenceId;
    header.length = uint16_t(text.size() + 3);

    QByteArray frame = header.toData();
    frame.reserve(frame.size() + qsizetype(text.size()) + 3);
    frame.append(char(1)).append(char(1));  // moduleID, msgID
    frame.append(text.data(), qsizetype(text.size()));
    frame.append(char(crc8(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()))));
    return toHex(frame);
}

QByteArray ProtocolUtil::_hexToUint8List(const QString& hex) {
    // An odd count is a range error; a non-hex digit found below is a format error.
    if (hex.size() % 2 != 0) throw ProtocolRangeError("hex text has an odd number of digits");
    QByteArray bytes(hex.size() / 2, Qt::Uninitialized);
    const QChar* in = hex.constData();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        int high = hexValue(in[2 * i].unicode()), low = hexValue(in[2 * i + 1].unicode());
        // The position is the index of the first digit of the bad pair: 4 for "aaffzz00".
        if (high < 0 || low < 0) throw ProtocolFormatError("not hexadecimal text at position " + std::to_string(2 * i));
        bytes[i] = char(high << 4 | low);
    }
    return bytes;
}

nlohmann::ordered_json ProtocolUtil::parseHexData(const QString& hex) {
    std::string error;
    std::optional<Frame> frame = readFrame(_hexToUint8List(hex), error);
    if (!frame) return errorResult(error);
    const ProtocolHeader& header = frame->header;
    // Built by moving the decoded object in: an initializer list would copy it.
    json result = json::object();
    result["header"] = {{"startFlag", header.startFlag}, {"handle", header.handle},         {"version", header.version},
                        {"opCode", header.opCode},       {"sequenceId", header.sequenceId}, {"length", header.length}};
    json& payloadResult = result["payload"] = {{"moduleID", frame->moduleID}, {"msgID", frame->msgID}};
    payloadResult["data"] = std::move(frame->data);
    result["checkSum"] = frame->checkSum;
    return result;
}

QStringList ProtocolUtil::_splitHexByHeader(const QString& hex) {
    QStringList pieces;
    static const QString kMarker = QStringLiteral("AAFF");
    qsizetype at = hex.indexOf(kMarker, 0, Qt::CaseInsensitive);
    while (at >= 0) {
        qsizetype start = at + kMarker.size();
        qsizetype next = hex.indexOf(kMarker, start, Qt::CaseInsensitive);
        // A piece runs to the next marker or, for the last one (next is -1), to the end; the
        // marker itself is dropped.
        pieces.append(hex.mid(start, next < 0 ? -1 : next - start));
        at = next;
    }
    return pieces;
}

std::optional<nlohmann::ordered_json> ProtocolUtil::getJsonDataFromHex(const QString& hex) {
    // Read as parseHexData reads it, without building its description of the frame.
    auto dataOf = [](const QString& text) -> std::optional<json> {
        std::string error;
        std::optional<Frame> frame = readFrame(_hexToUint8List(text), error);
        if (!frame) return std::nullopt;
        return std::move(frame->data);
    };
    try {
        // The whole text is tried first; a bad length or an odd digit count throws here and falls
        // through to the split.
        if (std::optional<json> data = dataOf(hex)) return data;
    } catch (const std::exception&) {
        // Stray bytes before a frame can make the whole text unreadable: the split finds the frame.
    }
    try {
        // Each piece gets "AAFF" back in front so that its header starts on the start flag; the
        // first piece that reads as a frame wins.
        for (const QString& piece : _splitHexByHeader(hex))
            if (std::optional<json> data = dataOf(QStringLiteral("AAFF") + piece)) return data;
    } catch (const std::exception&) {
        // A piece that cannot be read ends the search.
    }
    return std::nullopt;
}

}  // namespace app
