#include "player_util.h"

#include <algorithm>
#include <cstring>

#include "platform/pulse_connection.h"

namespace host {

PlayerUtil::PlayerUtil(std::shared_ptr<PulseConnection> connection, std::string device, AudioStreamFormat sourceFormat,
                       FetchCallback fetchData)
    : _connection(std::move(connection)),
      _deviceId(std::move(device)),
      _sourceFormat(sourceFormat),
      _fetchCallback(std::move(fetchData)),
      _tempBuffer(kStagingBytes) {}

PlayerUtil::~PlayerUtil() { stop(); }

bool PlayerUtil::start() {
    if (_stream || !_connection) return _stream != nullptr;
    PulseConnection::Lock lock(*_connection);
    return beginStart() && finishStart();
}

bool PlayerUtil::beginStart() {
    if (_stream || !_connection) return false;
    pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(_sourceFormat.sampleRate), uint8_t(_sourceFormat.channelsPerFrame)};
    _stream = pa_stream_new(_connection->context(), "Tallivox re-play", &spec, nullptr);
    if (!_stream) return false;
    pa_stream_set_state_callback(
        _stream, [](pa_stream*, void* c) { static_cast<PulseConnection*>(c)->signal(); }, _connection.get());
    pa_stream_set_write_callback(
        _stream, [](pa_stream*, size_t bytes, void* self) { static_cast<PlayerUtil*>(self)->onWritable(bytes); }, this);
    // A short server buffer keeps what the user hears close to what is captured.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(2 * kStagingBytes);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    // Never moved: should the former output go away, the server would move the stream to the
    // default output, the loopback, and play the capture back into itself.
    if (pa_stream_connect_playback(_stream, _deviceId.c_str(), &attr,
                                   pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE), nullptr,
                                   nullptr) < 0) {
        releaseLocked();
        return false;
    }
    return true;
}

bool PlayerUtil::finishStart() {
    if (!_stream) return false;
    if (_connection->waitForStream(_stream)) return true;
    releaseLocked();
    return false;
}

void PlayerUtil::releaseLocked() {
    pa_stream_set_write_callback(_stream, nullptr, nullptr);
    pa_stream_set_state_callback(_stream, nullptr, nullptr);
    pa_stream_disconnect(_stream);
    pa_stream_unref(_stream);
    _stream = nullptr;
}

void PlayerUtil::onWritable(size_t bytes) {
    const size_t frame = _sourceFormat.bytesPerFrame ? _sourceFormat.bytesPerFrame : 1;
    while (bytes >= frame) {
        size_t piece = std::min(bytes, kStagingBytes);
        piece -= piece % frame;
        // Not enough captured yet: this piece is silence.
        if (!_fetchCallback || !_fetchCallback(_tempBuffer.data(), piece)) std::memset(_tempBuffer.data(), 0, piece);
        if (pa_stream_write(_stream, _tempBuffer.data(), piece, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= piece;
    }
}

void PlayerUtil::stop() {
    if (!_stream) return;
    PulseConnection::Lock lock(*_connection);
    releaseLocked();
}

}  // namespace host
