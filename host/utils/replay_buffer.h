#pragma once
// The bytes read from the loopback's monitor that the former output has not taken yet, oldest
// first. The re-play hands them on as soon as the output has room (`take`); what it drops (a
// backlog the output could not take, audio that would be heard too late) goes oldest first, and
// each overflow episode is told once, when it ends. While nobody takes, it holds at most its limit.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace host {

class ReplayBuffer {
public:
    // One overflow episode, told once when it ends (at the first take after which nothing was
    // dropped): the largest backlog it met and everything it dropped, in bytes.
    using OverflowReport = std::function<void(size_t largestBacklog, size_t dropped)>;

    ReplayBuffer(size_t frameBytes, size_t limitBytes, OverflowReport report);

    void push(const uint8_t* data, size_t size);
    // Up to `size` of the oldest bytes, whole frames only; the count taken. A take of nothing
    // leaves an overflow episode open.
    size_t take(uint8_t* out, size_t size);
    // Drops the oldest `size` bytes (whole frames), counted in the episode.
    void dropOldest(size_t size);
    size_t size();
    // Drops everything; an overflow episode still open is told first.
    void clear();

private:
    struct Episode {
        size_t largestBacklog = 0;
        size_t dropped = 0;
    };
    // With the lock held.
    void dropLocked(size_t bytes);
    Episode takeEpisode();
    void tell(const Episode& episode);

    const size_t _frameBytes;
    OverflowReport _report;
    std::mutex _mutex;
    std::vector<uint8_t> _ring;
    size_t _head = 0;  // index of the oldest byte
    size_t _held = 0;
    bool _droppedSinceTake = false;
    Episode _episode;
};

}  // namespace host
