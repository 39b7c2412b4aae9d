#pragma once
// The re-play on a simulated clock: the loopback's monitor hands on reads of 1,024 bytes (5.8 ms)
// that may come late, stop (a suspended loopback gives nothing, and its positions stop while time
// goes on) or wait while the re-play's thread is held up; the server's output stream asks for what
// it played (in steps of its minimum request) and plays on in time, silence where nothing was
// written and skipping what was written after its moment passed; between them the re-play's own
// buffer and plan (host/utils/replay_buffer.*, replay_plan.h) decide what is written, on one thread
// that handles the server's messages in the order they were sent. Each frame written carries the
// monitor position it came from, so what the output played tells every hole, skip and delay.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <vector>

#include "utils/player_util.h"
#include "utils/replay_buffer.h"
#include "utils/replay_plan.h"

namespace testing_support {

struct ReplayModelScenario {
    double seconds = 10;
    // How late the monitor's read taken at `t` (seconds) reaches the re-play, in ms.
    std::function<double(double t)> readDelayMs = [](double) { return 0.0; };
    // Stretches (start, length in seconds) in which the monitor gives nothing and its positions stop.
    std::vector<std::pair<double, double>> sourceGaps;
    // Stretches in which the re-play's thread handles nothing; what arrives meanwhile waits.
    std::vector<std::pair<double, double>> threadStalls;
    // The output's clock against the monitor's: above 1 it plays faster.
    double outputSpeed = 1.0;
};

struct ReplayModelResult {
    int holes = 0;        // breaks in what was played, closer than 50 ms counted once
    double silentMs = 0;  // silence played after the first audio
    double droppedByReplayMs = 0;
    std::vector<double> holeAt;  // seconds
    // Delay from a position's capture to its playing, ms: in the last second, and the largest.
    double lastDelayMs = -1, maxDelayMs = -1;
    // After each source gap: from its end to the first audio played of what came after it, ms.
    std::vector<double> heardAgainAfterMs;
};

inline ReplayModelResult runReplayModel(const ReplayModelScenario& scenario) {
    constexpr double kBytesPerMs = 44100.0 * 4 / 1000;
    constexpr size_t kFrame = 4, kRead = 1024;
    constexpr size_t kServer = 5292, kMinRequest = 1764;  // what the server grants a 40 ms ask: 30 and 10 ms
    constexpr uint32_t kSilence = UINT32_MAX;
    const auto bytesAt = [&](double ms) { return size_t(ms * kBytesPerMs) / kFrame * kFrame; };
    ReplayModelResult result;
    size_t dropped = 0;
    host::ReplayBuffer buffer(kFrame, bytesAt(250), [&](size_t, size_t bytes) { dropped += bytes; });
    const host::ReplayPacing pacing{kFrame, kServer, bytesAt(host::PlayerUtil::kBacklogMs),
                                    bytesAt(host::PlayerUtil::kCatchUpMs)};

    // Messages to the re-play's thread, in the order they were sent.
    struct Message {
        double at;  // ms, when sent
        size_t order;
        bool request;
        size_t bytes;       // asked for, or read
        uint32_t position;  // first frame's monitor position of a read
        bool operator>(const Message& o) const { return at != o.at ? at > o.at : order > o.order; }
    };
    std::priority_queue<Message, std::vector<Message>, std::greater<>> messages;
    size_t sent = 0;
    messages.push({0, sent++, true, kServer, 0});

    // The monitor: a read every 5.8 ms of its own time; its positions stop in a gap.
    std::vector<double> captured;  // ms of each position's capture, by position
    double sourceTime = 0, lastDelivery = 0;
    uint32_t position = 0;
    const double readMs = kRead / kBytesPerMs;
    const double endMs = scenario.seconds * 1000;
    std::vector<double> gapEnds;
    while (sourceTime < endMs) {
        for (const auto& [from, length] : scenario.sourceGaps)
            if (sourceTime >= from * 1000 && sourceTime < (from + length) * 1000) {
                sourceTime = (from + length) * 1000;
                gapEnds.push_back(sourceTime);
            }
        sourceTime += readMs;
        const double delivered = std::max(lastDelivery, sourceTime + scenario.readDelayMs(sourceTime / 1000));
        lastDelivery = delivered;
        for (size_t i = 0; i < kRead / kFrame; ++i)
            captured.push_back(sourceTime - readMs + double(i) * kFrame / kBytesPerMs);
        messages.push({delivered, sent++, false, kRead, position});
        position += kRead / kFrame;
    }

    // The server's stream: what each frame index holds, and its playing position.
    std::map<int64_t, uint32_t> written;
    int64_t writeIndex = 0;  // frames
    int64_t writable = 0;    // bytes, as the re-play counts them
    double played = 0;       // frames the output has played
    double missing = 0;      // bytes played since the last request
    std::vector<uint32_t> output;
    std::vector<double> outputAt;
    const auto playUntil = [&](double ms) {
        const double target = ms * kBytesPerMs / kFrame * scenario.outputSpeed;
        while (played + 1 <= target) {
            const auto index = int64_t(played);
            const auto it = written.find(index);
            output.push_back(it == written.end() ? kSilence : it->second);
            outputAt.push_back(double(index + 1) / (kBytesPerMs / kFrame) / scenario.outputSpeed);
            if (it != written.end()) written.erase(it);
            played += 1;
            missing += kFrame;
            if (missing >= kMinRequest) {
                messages.push({outputAt.back(), sent++, true, size_t(missing), 0});
                missing = 0;
            }
        }
    };
    const auto write = [&](uint32_t value, size_t bytes) {
        for (size_t i = 0; i < bytes / kFrame; ++i, ++writeIndex)
            if (writeIndex >= int64_t(played)) written[writeIndex] = value == kSilence ? kSilence : value + uint32_t(i);
        writable -= int64_t(bytes);
    };
    const auto stalledUntil = [&](double ms) {
        for (const auto& [from, length] : scenario.threadStalls)
            if (ms >= from * 1000 && ms < (from + length) * 1000) return (from + length) * 1000;
        return ms;
    };

    double now = 0;
    bool fresh = true;
    std::vector<uint8_t> frames;
    while (!messages.empty() && now < endMs) {
        // The output plays on until the thread takes the next message; what it asks for meanwhile
        // was sent before that message is taken.
        now = stalledUntil(std::max(now, messages.top().at));
        playUntil(now);
        const Message m = messages.top();
        messages.pop();
        if (m.request) {
            writable += int64_t(m.bytes);
        } else {
            frames.resize(m.bytes);
            for (size_t i = 0; i < m.bytes / kFrame; ++i) {
                const uint32_t p = m.position + uint32_t(i);
                std::memcpy(frames.data() + i * kFrame, &p, kFrame);
            }
            buffer.push(frames.data(), frames.size());
        }
        // As the re-play does: the first audio is placed as at a start.
        const host::ReplayPlan plan =
            host::planReplayWrite(pacing, size_t(std::max<int64_t>(writable, 0)), buffer.size(), m.request, fresh);
        if (plan.play > 0) fresh = false;
        buffer.dropOldest(plan.drop);
        write(kSilence, plan.zeros);
        frames.resize(plan.play);
        const size_t taken = buffer.take(frames.data(), plan.play);
        for (size_t i = 0; i < taken / kFrame; ++i) {
            uint32_t p;
            std::memcpy(&p, frames.data() + i * kFrame, kFrame);
            write(p, kFrame);
        }
    }
    playUntil(endMs);
    buffer.clear();

    // What was played: holes, delays, the first audio after each gap.
    const double frameMs = kFrame / kBytesPerMs;
    bool begun = false;
    uint32_t last = kSilence;
    double lastBreak = -1e9;
    const double lastSecond = outputAt.empty() ? 0 : outputAt.back() - 1000;
    std::vector<double> lastDelays;
    size_t nextGap = 0;
    for (size_t i = 0; i < output.size(); ++i) {
        const uint32_t p = output[i];
        if (!begun && p == kSilence) continue;
        // The first audio starts what is looked at; silence belongs to the hole its first edge began.
        const bool broken = begun && (p == kSilence || last == kSilence || p != last + 1);
        begun = true;
        if (p == kSilence) result.silentMs += frameMs;
        if (broken) {
            if (outputAt[i] - lastBreak > 50) {
                ++result.holes;
                result.holeAt.push_back(outputAt[i] / 1000);
            }
            lastBreak = outputAt[i];
        }
        if (p != kSilence && p < captured.size()) {
            const double delay = outputAt[i] - captured[p];
            result.maxDelayMs = std::max(result.maxDelayMs, delay);
            if (outputAt[i] >= lastSecond) lastDelays.push_back(delay);
            while (nextGap < gapEnds.size() && captured[p] >= gapEnds[nextGap]) {
                result.heardAgainAfterMs.push_back(outputAt[i] - gapEnds[nextGap]);
                ++nextGap;
            }
        }
        last = p;
    }
    if (!lastDelays.empty()) result.lastDelayMs = *std::max_element(lastDelays.begin(), lastDelays.end());
    result.droppedByReplayMs = double(dropped) / kBytesPerMs;
    return result;
}

}  // namespace testing_support
