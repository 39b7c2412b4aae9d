#pragma once
// The simulator's own reading and writing of recorder frames, written apart from the
// application's protocol code so that each checks the other.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace recorder_sim {

using Bytes = std::vector<uint8_t>;
using Json = nlohmann::ordered_json;

// CRC-8, polynomial 0x07, bit by bit.
uint8_t crc8Bitwise(const uint8_t* data, size_t size);

struct RawFrame {
    uint32_t startFlag = 0;
    uint32_t handle = 0;
    uint8_t version = 0;
    uint8_t opCode = 0;
    uint16_t sequenceId = 0;
    uint16_t length = 0;
    uint8_t moduleId = 0;
    uint8_t msgId = 0;
    Bytes data;
    uint8_t checkSum = 0;
    bool checkSumOk = false;
};

// Splits a byte stream into frames. Bytes that do not start a frame are reported as stray.
class FrameReader {
public:
    struct Event {
        enum class Kind { Frame, Stray, BadLength } kind;
        RawFrame frame;
        size_t strayBytes = 0;
    };
    void feed(const uint8_t* data, size_t size);
    // The next complete frame or problem, if any.
    std::optional<Event> next();
    size_t pending() const { return buffer_.size(); }
    void clear() { buffer_.clear(); }

private:
    Bytes buffer_;
};

struct FrameShape {
    uint32_t handle = 0;
    uint8_t version = 1;
    uint8_t opCode = 1;
    uint16_t sequenceId = 0;
    uint8_t moduleId = 1;
    uint8_t msgId = 1;
};
// A frame around `data`; the checksum is right unless `badCheckSum`.
Bytes encodeFrame(const FrameShape& shape, const Bytes& data, bool badCheckSum = false);
Bytes jsonBytes(const Json& value);

}  // namespace recorder_sim
