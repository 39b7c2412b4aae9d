#include "player_util.h"

#include <algorithm>
#include <cstring>

#include "logger/logger.h"
#include "platform/pulse_connection.h"

namespace host {
namespace {

constexpr const char* kPlayerUtilTag = "speaker_capture";

void logReplayOverflow(size_t largestBacklog, size_t dropped) {
    Logger::shared().warning(kPlayerUtilTag, "Speaker buffer too large (%lu), dropping %lu bytes",
                             (unsigned long)largestBacklog, (unsigned long)dropped);
}

}  // namespace

PlayerUtil::PlayerUtil(std::string device, std::string sourceName, AudioStreamFormat sourceFormat)
    : _deviceId(std::move(device)),
      _sourceName(std::move(sourceName)),
      _sourceFormat(sourceFormat),
      _buffer({sourceFormat.bytesPerFrame, bytesFor(kReserveMs), bytesFor(kSlackMs), bytesFor(kLimitMs)},
              logReplayOverflow),
      _arrivals(sourceFormat.sampleRate * sourceFormat.bytesPerFrame),
      _tempBuffer(kStagingBytes) {}

PlayerUtil::~PlayerUtil() { stop(); }

size_t PlayerUtil::bytesFor(int ms) const {
    return size_t(_sourceFormat.sampleRate * ms / 1000.0) * _sourceFormat.bytesPerFrame;
}

bool PlayerUtil::start() { return beginStart() && finishStart(); }

bool PlayerUtil::beginStart() {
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
    for (pa_stream* stream : {_source, _stream})
        pa_stream_set_state_callback(
            stream, [](pa_stream*, void* c) { static_cast<PulseConnection*>(c)->signal(); }, _connection.get());
    pa_stream_set_read_callback(
        _source, [](pa_stream*, size_t, void* self) { static_cast<PlayerUtil*>(self)->onReadable(); }, this);
    pa_stream_set_write_callback(
        _stream, [](pa_stream*, size_t bytes, void* self) { static_cast<PlayerUtil*>(self)->onWritable(bytes); }, this);

    pa_buffer_attr readAttr{};
    readAttr.maxlength = uint32_t(-1);
    readAttr.fragsize = kReadBytes;
    pa_buffer_attr playAttr{};
    playAttr.maxlength = uint32_t(-1);
    playAttr.tlength = uint32_t(bytesFor(kServerBufferMs));
    playAttr.prebuf = uint32_t(-1);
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
        pa_stream_set_read_callback(*stream, nullptr, nullptr);
        pa_stream_set_write_callback(*stream, nullptr, nullptr);
        pa_stream_set_state_callback(*stream, nullptr, nullptr);
        if (pa_stream_get_state(*stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(*stream);
        pa_stream_unref(*stream);
        *stream = nullptr;
    }
}

void PlayerUtil::onReadable() {
    const size_t frame = _sourceFormat.bytesPerFrame ? _sourceFormat.bytesPerFrame : 1;
    while (pa_stream_readable_size(_source) > 0) {
        const void* data = nullptr;
        size_t size = 0;
        if (pa_stream_peek(_source, &data, &size) < 0 || size == 0) return;
        size_t stale = _arrivals.staleBytes(size, ArrivalAge::Clock::now(), std::chrono::milliseconds(kMaxAgeMs));
        stale -= stale % frame;
        if (data && !_paused) {  // no data: a hole
            _buffer.discard(stale);
            _buffer.push(static_cast<const uint8_t*>(data) + stale, size - stale);
            _bufferedUpTo = _arrivals.position();
        }
        pa_stream_drop(_source);
    }
}

void PlayerUtil::onWritable(size_t bytes) {
    // What the monitor has read meanwhile comes first: after a late wake-up both callbacks are due,
    // and the newest audio should not wait behind a piece of silence.
    if (_source) onReadable();
    const size_t frame = _sourceFormat.bytesPerFrame ? _sourceFormat.bytesPerFrame : 1;
    // What was held when the program stopped would be heard that much late.
    const size_t held = _buffer.size();
    _buffer.discardHeld(_arrivals.capturedBefore(_bufferedUpTo - std::min(held, _bufferedUpTo), _bufferedUpTo,
                                                 ArrivalAge::Clock::now() - std::chrono::milliseconds(kMaxHeldAgeMs)));
    while (bytes >= frame) {
        size_t piece = std::min(bytes, kStagingBytes);
        piece -= piece % frame;
        // Not enough read yet: this piece is silence.
        if (!_buffer.fetch(_tempBuffer.data(), piece)) std::memset(_tempBuffer.data(), 0, piece);
        if (pa_stream_write(_stream, _tempBuffer.data(), piece, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= piece;
    }
}

void PlayerUtil::setPaused(bool paused) {
    if (paused) _paused = true;
    _buffer.clear();
    if (!paused) _paused = false;
}

void PlayerUtil::stop() {
    if (_connection) {
        PulseConnection::Lock lock(*_connection);
        releaseLocked();
    }
    _buffer.clear();
}

}  // namespace host
