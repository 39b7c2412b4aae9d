#pragma once
// The bytes between the loopback's monitor and the former output. What the user hears must stay
// close to what the system plays, so the buffer keeps only the newest audio: a backlog (after a
// stall of either side, or while the output asked for nothing) is dropped, oldest first, down to a
// small reserve that rides out the jitter of both sides.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace host {

class ReplayBuffer {
public:
    // One overflow episode, told once when it ends (at the first fetch after which nothing was
    // dropped): the largest backlog it met and everything it dropped, in bytes.
    using OverflowReport = std::function<void(size_t largestBacklog, size_t dropped)>;

    struct Sizes {
        size_t frameBytes;
        // Kept after each fetch, so that the next one finds its bytes although they arrive
        // unevenly; a buffer that ran dry fills this far again before it plays.
        size_t reserveBytes;
        // How far beyond the reserve the backlog may grow before it is dropped: the jitter that
        // never costs a skip.
        size_t slackBytes;
        // What is held at most while nobody fetches.
        size_t limitBytes;
    };

    ReplayBuffer(Sizes sizes, OverflowReport report);

    void push(const uint8_t* data, size_t size);
    // Bytes that came too late to be played at all: dropped before they were pushed, and told.
    void discard(size_t size);
    // The oldest `size` bytes held have grown too old to be played: dropped, and told.
    void discardHeld(size_t size);
    // Exactly `size` of the oldest bytes kept after the backlog went, or false and nothing taken
    // (the caller plays silence meanwhile).
    bool fetch(uint8_t* out, size_t size);
    size_t size();
    // Drops everything; an overflow episode still open is told first.
    void clear();

private:
    struct Episode {
        size_t largestBacklog = 0;
        size_t dropped = 0;
    };
    // With the lock held.
    void dropOldest(size_t bytes);
    Episode takeEpisode();
    void tell(const Episode& episode);

    const Sizes _sizes;
    OverflowReport _report;
    std::mutex _mutex;
    std::vector<uint8_t> _ring;
    size_t _head = 0;  // index of the oldest byte
    size_t _held = 0;
    bool _dry = true;  // nothing played since the start or since it ran dry
    bool _droppedSinceFetch = false;
    Episode _episode;
};

}  // namespace host
