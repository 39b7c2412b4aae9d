/*
 * Keeps the bytes in a fixed ring of whole frames under one mutex: push appends at the tail and,
 * when the ring is full, drops from the head, while take copies from the head. Every drop adds to
 * the open episode, which is reported through the callback, outside the lock, once a take follows
 * with no drop before it, or on clear.
 */
#include "replay_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace host {

namespace {
// Rounds down to whole frames, with a frame size of 0 counted as 1: 1030 bytes of 4-byte frames
// give 1028.
size_t replayWholeFrames(size_t bytes, size_t frameBytes) { return bytes - bytes % std::max<size_t>(frameBytes, 1); }
}  // namespace

ReplayBuffer::ReplayBuffer(size_t frameBytes, size_t limitBytes, OverflowReport report)
    : _frameBytes(std::max<size_t>(frameBytes, 1)),
      _report(std::move(report)),
      _ring(std::max(replayWholeFrames(limitBytes, _frameBytes), _frameBytes)) {}

void ReplayBuffer::push(const uint8_t* data, size_t size) {
    size = replayWholeFrames(size, _frameBytes);
    if (size == 0) return;
    std::lock_guard guard(_mutex);
    const size_t capacity = _ring.size();
    if (size > capacity) {
        // Only the newest part of a block longer than the whole buffer can ever be played.
        _episode.largestBacklog = std::max(_episode.largestBacklog, _held + size);
        _episode.dropped += size - capacity;
        _droppedSinceTake = true;
        data += size - capacity;
        size = capacity;
    }
    // Makes room by dropping the oldest bytes, so the block, now at most the capacity, fits.
    if (_held + size > capacity) dropLocked(_held + size - capacity);
    // The block may wrap: with capacity 8, head 6 and 1 byte held, a 3-byte block starts at 7,
    // writes 1 byte there and 2 at index 0.
    const size_t tail = (_head + _held) % capacity;
    const size_t first = std::min(size, capacity - tail);
    std::memcpy(_ring.data() + tail, data, first);
    std::memcpy(_ring.data(), data + first, size - first);
    _held += size;
}

size_t ReplayBuffer::take(uint8_t* out, size_t size) {
    Episode ended;
    {
        std::lock_guard guard(_mutex);
        size = std::min(replayWholeFrames(size, _frameBytes), _held);
        if (size == 0) return 0;
        // An episode ends only when nothing was dropped since the previous take; its report is
        // sent after the lock is released, so the callback can call into the buffer without
        // blocking on the mutex.
        if (!_droppedSinceTake && _episode.dropped > 0) ended = takeEpisode();
        _droppedSinceTake = false;
        const size_t first = std::min(size, _ring.size() - _head);
        std::memcpy(out, _ring.data() + _head, first);
        std::memcpy(out + first, _ring.data(), size - first);
        _head = (_head + size) % _ring.size();
        _held -= size;
    }
    tell(ended);
    return size;
}

void ReplayBuffer::dropOldest(size_t size) {
    size = replayWholeFrames(size, _frameBytes);
    if (size == 0) return;
    std::lock_guard guard(_mutex);
    dropLocked(size);
}

size_t ReplayBuffer::size() {
    std::lock_guard guard(_mutex);
    return _held;
}

void ReplayBuffer::clear() {
    Episode ended;
    {
        std::lock_guard guard(_mutex);
        _head = 0;
        _held = 0;
        _droppedSinceTake = false;
        ended = takeEpisode();
    }
    tell(ended);
}

void ReplayBuffer::dropLocked(size_t bytes) {
    bytes = std::min(bytes, _held);
    if (bytes == 0) return;
    _episode.largestBacklog = std::max(_episode.largestBacklog, _held);
    _episode.dropped += bytes;
    _droppedSinceTake = true;
    _head = (_head + bytes) % _ring.size();
    _held -= bytes;
}

ReplayBuffer::Episode ReplayBuffer::takeEpisode() { return std::exchange(_episode, Episode{}); }

void ReplayBuffer::tell(const Episode& episode) {
    if (episode.dropped > 0 && _report) _report(episode.largestBacklog, episode.dropped);
}

}  // namespace host
