#include "replay_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace host {

namespace {
size_t replayWholeFrames(size_t bytes, size_t frameBytes) { return bytes - bytes % std::max<size_t>(frameBytes, 1); }
}  // namespace

ReplayBuffer::ReplayBuffer(Sizes sizes, OverflowReport report)
    : _sizes(sizes),
      _report(std::move(report)),
      _ring(std::max(replayWholeFrames(sizes.limitBytes, sizes.frameBytes), std::max<size_t>(sizes.frameBytes, 1))) {}

void ReplayBuffer::push(const uint8_t* data, size_t size) {
    size = replayWholeFrames(size, _sizes.frameBytes);
    if (size == 0) return;
    std::lock_guard guard(_mutex);
    const size_t capacity = _ring.size();
    if (size > capacity) {
        // Only the newest part of a block longer than the whole buffer can ever be played.
        _episode.largestBacklog = std::max(_episode.largestBacklog, _held + size);
        _episode.dropped += size - capacity;
        _droppedSinceFetch = true;
        data += size - capacity;
        size = capacity;
    }
    if (_held + size > capacity) dropOldest(_held + size - capacity);
    size_t tail = (_head + _held) % _ring.size();
    const size_t first = std::min(size, _ring.size() - tail);
    std::memcpy(_ring.data() + tail, data, first);
    std::memcpy(_ring.data(), data + first, size - first);
    _held += size;
}

void ReplayBuffer::discard(size_t size) {
    if (size == 0) return;
    std::lock_guard guard(_mutex);
    _episode.largestBacklog = std::max(_episode.largestBacklog, _held + size);
    _episode.dropped += size;
    _droppedSinceFetch = true;
}

void ReplayBuffer::discardHeld(size_t size) {
    size = replayWholeFrames(size, _sizes.frameBytes);
    if (size == 0) return;
    std::lock_guard guard(_mutex);
    dropOldest(size);
}

bool ReplayBuffer::fetch(uint8_t* out, size_t size) {
    Episode ended;
    {
        std::lock_guard guard(_mutex);
        if (size == 0 || size != replayWholeFrames(size, _sizes.frameBytes)) return false;
        if (_held < size) {
            _dry = true;
            return false;
        }
        if (_dry && _held < size + _sizes.reserveBytes) return false;
        _dry = false;
        if (_held > size + _sizes.reserveBytes + _sizes.slackBytes)
            dropOldest(_held - size - _sizes.reserveBytes);
        else if (!_droppedSinceFetch && _episode.dropped > 0)
            ended = takeEpisode();
        _droppedSinceFetch = false;
        const size_t first = std::min(size, _ring.size() - _head);
        std::memcpy(out, _ring.data() + _head, first);
        std::memcpy(out + first, _ring.data(), size - first);
        _head = (_head + size) % _ring.size();
        _held -= size;
    }
    tell(ended);
    return true;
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
        _dry = true;
        _droppedSinceFetch = false;
        ended = takeEpisode();
    }
    tell(ended);
}

void ReplayBuffer::dropOldest(size_t bytes) {
    bytes = std::min(bytes, _held);
    _episode.largestBacklog = std::max(_episode.largestBacklog, _held);
    _episode.dropped += bytes;
    _droppedSinceFetch = true;
    _head = (_head + bytes) % _ring.size();
    _held -= bytes;
}

ReplayBuffer::Episode ReplayBuffer::takeEpisode() { return std::exchange(_episode, Episode{}); }

void ReplayBuffer::tell(const Episode& episode) {
    if (episode.dropped > 0 && _report) _report(episode.largestBacklog, episode.dropped);
}

}  // namespace host
