/*
 * Replays captured audio to an output device through PulseAudio. A record stream on the source
 * feeds onReadable, which pushes its bytes into _buffer; the playback stream's write requests
 * drive pump, which asks planReplayWrite how much to drop, how much silence and how much buffered
 * audio to write. Starting is split into beginStart, which creates and connects both streams under
 * the connection lock, and finishStart, which waits until both are ready; any failure releases
 * them. Resuming and releasing a hold mark the next write fresh.
 */
#include "player_util.h"

#include <algorithm>
#include <cstring>

#include "logger/logger.h"
#include "platform/pulse_connection.h"

namespace host {
namespace {

constexpr const char* kPlayerUtilTag = "speaker_capture";

// Given to _buffer at construction; its two arguments are logged as the backlog and the bytes
// dropped.
void logReplayOverflow(size_t largestBacklog, size_t dropped) {
    Logger::shared().warning(kPlayerUtilTag, "Speaker buffer too large (%lu), dropping %lu bytes",
                             (unsigned long)largestBacklog, (unsigned long)dropped);
}

}  // namespace

PlayerUtil::PlayerUtil(std::string device, std::string sourceName, AudioStreamFormat sourceFormat)
    : _deviceId(std::move(device)),
      _sourceName(std::move(sourceName)),
      _sourceFormat(sourceFormat),
      _buffer(sourceFormat.bytesPerFrame, bytesFor(kLimitMs), logReplayOverflow),
      _pacing{sourceFormat.bytesPerFrame, bytesFor(kServerBufferMs), bytesFor(kBacklogMs), bytesFor(kCatchUpMs)},
      _tempBuffer(kStagingBytes) {}

PlayerUtil::~PlayerUtil() { stop(); }

size_t PlayerUtil::bytesFor(int ms) const {
    // The frame count is rounded down, then turned into bytes: at 16 kHz with 2-byte frames, 40 ms
    // gives 640 frames, 1280 bytes.
    return size_t(_sourceFormat.sampleRate * ms / 1000.0) * _sourceFormat.bytesPerFrame;
}

bool PlayerUtil::start() { return beginStart() && finishStart(); }

bool PlayerUtil::beginStart() {
    // A second start while streams exist fails rather than building another pair.
    if (_stream) return false;
    _connection = PulseConnection::replay();
    if (!_connection) return false;
    PulseConnection::Lock lock(*_connection);
    pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(_sourceFormat.sampleRate), uint8_t(_sourceFormat.channelsPerFrame)};
    _source = pa_stream_new(_connection->context(), "Tallivox re-play input", &spec, nullptr);
    _stream = pa_stream_new(_connection->context(), "Tallivox re-play", &spec, nullptr);
    if (!_source || !_stream) {
        releaseLocked();
        return false;
    }
    // Each state change calls signal on the connection, which finishStart waits on through
    // waitForStream.
    for (pa_stream* stream : {_source, _stream})
        pa_stream_set_state_callback(
            stream, [](pa_stream*, void* c) { static_cast<PulseConnection*>(c)->signal(); }, _connection.get());
    pa_stream_set_read_callback(
        _source, [](pa_stream*, size_t, void* self) { static_cast<PlayerUtil*>(self)->onReadable(); }, this);
    pa_stream_set_write_callback(
        _stream, [](pa_stream*, size_t, void* self) { static_cast<PlayerUtil*>(self)->onWritable(); }, this);

    pa_buffer_attr readAttr{};
    readAttr.maxlength = uint32_t(-1);
    // The record stream delivers in fragments of kReadBytes; maxlength of -1 leaves the maximum to
    // the server.
    readAttr.fragsize = kReadBytes;
    pa_buffer_attr playAttr{};
    playAttr.maxlength = uint32_t(-1);
    playAttr.tlength = uint32_t(bytesFor(kServerBufferMs));
    // Never waits for a refill: after running dry it plays on in time (see replay_plan.h).
    playAttr.prebuf = 0;
    // minreq and fragsize of -1 take the server's defaults.
    playAttr.minreq = uint32_t(-1);
    playAttr.fragsize = uint32_t(-1);
    // Neither is ever moved: the input would pick up other audio, and should the former output go
    // away, the server would move the re-play to the default output, the loopback, and play the
    // capture back into itself.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(_source, _sourceName.c_str(), &readAttr, flags) < 0 ||
        pa_stream_connect_playback(_stream, _deviceId.c_str(), &playAttr, flags, nullptr, nullptr) < 0) {
        releaseLocked();
        return false;
    }
    return true;
}

bool PlayerUtil::finishStart() {
    if (!_stream || !_connection) return false;
    PulseConnection::Lock lock(*_connection);
    if (_connection->waitForStream(_source) && _connection->waitForStream(_stream)) return true;
    releaseLocked();
    return false;
}

void PlayerUtil::releaseLocked() {
    for (pa_stream** stream : {&_source, &_stream}) {
        if (!*stream) continue;
        // Callbacks are cleared before disconnecting, so none reaches this object about a stream
        // being released.
        pa_stream_set_read_callback(*stream, nullptr, nullptr);
        pa_stream_set_write_callback(*stream, nullptr, nullptr);
        pa_stream_set_state_callback(*stream, nullptr, nullptr);
        if (pa_stream_get_state(*stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(*stream);
        pa_stream_unref(*stream);
        *stream = nullptr;
    }
}

void PlayerUtil::onReadable() {
    while (pa_stream_readable_size(_source) > 0) {
        const void* data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(_source, &data, &size) < 0 || size == 0) return;
        if (data && !_paused) _buffer.push(static_cast<const uint8_t*>(data), size);  // no data: a hole
        // Every peeked fragment is dropped whether kept or not, holes and data read while paused
        // included, so the loop moves on.
        pa_stream_drop(_source);
    }
    // Writing follows each read as well as the server's requests; the flag passed to pump tells
    // which of the two it is.
    if (_stream) pump(false);
}

void PlayerUtil::onWritable() {
    // What the monitor has read meanwhile comes first: after a late wake-up both callbacks are due.
    if (_source && pa_stream_readable_size(_source) > 0) onReadable();
    pump(true);
}

void PlayerUtil::pump(bool request) {
    // While held, nothing is written, and reads keep filling _buffer.
    if (_holding) return;
    const size_t writable = pa_stream_writable_size(_stream);
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(_stream);
    // A writable size of -1 is the server's error value; without the granted attributes no plan
    // can be made.
    if (writable == size_t(-1) || !granted) return;
    // The server may keep another buffer than asked; the plan goes by the one it keeps.
    _pacing.serverBytes = granted->tlength;
    const size_t held = _buffer.size();
    const ReplayPlan plan = planReplayWrite(_pacing, writable, held, request, _fresh);
    // Once buffered audio is played, later writes are no longer fresh.
    if (plan.play > 0) _fresh = false;
    _buffer.dropOldest(plan.drop);
    writeSilence(plan.zeros);
    for (size_t left = plan.play; left > 0;) {
        // Audio goes out through _tempBuffer in pieces of at most kStagingBytes; an empty buffer
        // or a failed write ends the pump.
        const size_t piece = _buffer.take(_tempBuffer.data(), std::min(left, kStagingBytes));
        if (piece == 0 || pa_stream_write(_stream, _tempBuffer.data(), piece, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        left -= piece;
    }
}

void PlayerUtil::writeSilence(size_t bytes) {
    // One shared block of zeros, written as many times as the silence needs.
    static const std::vector<uint8_t> silence(kStagingBytes, 0);
    while (bytes > 0) {
        const size_t piece = std::min(bytes, silence.size());
        if (pa_stream_write(_stream, silence.data(), piece, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= piece;
    }
}

void PlayerUtil::setPaused(bool paused) {
    // _paused is true while the buffer is cleared in both directions: set before the clear when
    // pausing, unset after it when resuming.
    if (paused) _paused = true;
    _buffer.clear();
    if (!paused) {
        _fresh = true;
        _paused = false;
    }
}

void PlayerUtil::holdWrites(bool hold) {
    // Releasing the hold marks the next write fresh, as resuming does.
    if (!hold) _fresh = true;
    _holding = hold;
}

void PlayerUtil::stop() {
    if (_connection) {
        // The streams are released under the connection lock, as they were created.
        PulseConnection::Lock lock(*_connection);
        releaseLocked();
    }
    _buffer.clear();
}

}  // namespace host
