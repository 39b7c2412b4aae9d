#pragma once
// Frames for and from the recorder simulator in the serial link tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "recorder_simulator.h"

namespace serial_test {

using Clock = std::chrono::steady_clock;
using recorder_sim::Bytes;
using recorder_sim::Json;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A device-information command with the given "optNum".
inline Bytes infoCommand(int optNum) {
    return recorder_sim::encodeFrame({}, recorder_sim::jsonBytes(Json{{"opt", 62001}, {"optNum", optNum}}));
}

inline Bytes fromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const Bytes& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : bytes) out += {kDigits[b >> 4], kDigits[b & 0x0F]};
    return out;
}

// The JSON objects of the well-formed frames in an answer.
inline std::vector<Json> answerObjects(const std::string& hex) {
    recorder_sim::FrameReader reader;
    Bytes bytes = fromHex(hex);
    reader.feed(bytes.data(), bytes.size());
    std::vector<Json> objects;
    while (auto event = reader.next())
        if (event->kind == recorder_sim::FrameReader::Event::Kind::Frame && event->frame.checkSumOk)
            objects.push_back(Json::parse(event->frame.data.begin(), event->frame.data.end(), nullptr, false));
    return objects;
}

struct Simulator : recorder_sim::RecorderSimulator {
    Simulator() {
        if (!start()) ADD_FAILURE() << error();
    }
    // Every frame the program sent was well formed.
    ~Simulator() {
        if (checkViolations) EXPECT_EQ(violations(), std::vector<std::string>{}) << "on " << slavePath();
    }
    bool checkViolations = true;
    std::string path() const { return slavePath(); }
};

}  // namespace serial_test
