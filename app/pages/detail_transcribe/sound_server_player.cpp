/*
 * Plays a file through the sound server from two sides. The Qt event loop calls open, play, pause,
 * seek, setRate and stop, and each takes the threaded main loop's lock before touching the stream.
 * The server's thread runs the context, stream, write, timing and drain callbacks under that same
 * lock. Samples flow from samples_ through stretch_ into pa_stream_write in onWritable. Each
 * releaseStream bumps generation_, and post() carries a failure or an end back to the event loop
 * tagged with the generation it was raised for, so news from a replaced stream is dropped there.
 */
#include "sound_server_player.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace app {

// Holds the threaded main loop's lock for as long as it lives; the members marked as run with the
// lock held rely on a caller keeping one alive. Copying is deleted, so one object unlocks once.
class SoundServerPlayer::Lock {
public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Lock() { pa_threaded_mainloop_unlock(loop_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

namespace {
// Builds "what: reason" from the context's last error code; with no context, the
// connection-refused error text is used.
QString serverError(pa_context* context, const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED));
}

// The player never waits on these operations, so the reference each call returns is let go at
// once; a null from a failed call is skipped.
void dropOperation(pa_operation* operation) {
    if (operation) pa_operation_unref(operation);
}
}  // namespace

// If the thread cannot be made or started, loop_ stays null: play() reports that, and the mode
// never leaves Idle.
SoundServerPlayer::SoundServerPlayer(QObject* parent) : DetailAudioPlayer(parent) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    pa_threaded_mainloop_set_name(loop_, "detail-player");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return;
    }
    // The connection is made while the screen opens, so the first play finds it ready; nothing
    // here waits for the server.
    Lock lock(loop_);
    connectToServer();
}

// Under the lock the stream and the context's callback are cleared, so no callback reaches the
// object being destroyed; the thread is stopped only after the block has released the lock.
SoundServerPlayer::~SoundServerPlayer() {
    if (!loop_) return;
    {
        Lock lock(loop_);
        releaseStream();
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

// --- the event loop's side ---

bool SoundServerPlayer::open(const QString& path) {
    // The WAV header is probed first and the problem text reported on failure. The sample reader
    // and a new TempoStretch for the file's channels and rate are set up under the lock, since the
    // server's thread reads format_ and stretch_.
    QString problem;
    const std::optional<WavFormat> format = WavProbe::read(path, &problem);
    if (!format) {
        fail(path + QStringLiteral(": ") + problem);
        return false;
    }
    {
        Lock lock(loop_);
        // The old stream goes first, because format_ may change only while no stream runs.
        releaseStream();
        format_ = *format;
        if (!samples_.open(path, format_)) {
            path_.clear();
            problem = QStringLiteral("cannot open ") + path;
        } else {
            stretch_ = std::make_unique<TempoStretch>(format_.channels, format_.sampleRate);
            path_ = path;
        }
    }
    // An empty path_ marks a failed open; the problem text was set inside the block.
    if (path_.isEmpty()) {
        fail(problem);
        return false;
    }
    setMode(Mode::Idle);
    emit durationChanged(format_.durationMs());
    return true;
}

void SoundServerPlayer::play(const QString& path, qint64 fromMs) {
    if (!loop_) {
        fail(QStringLiteral("no thread for the sound server"));
        return;
    }
    // A different path reopens the file, and open() has already reported any failure; play while
    // playing does nothing.
    if (path != path_ && !open(path)) return;
    if (mode_ == Mode::Playing) return;
    {
        Lock lock(loop_);
        // A paused stream, or one still waiting for the connection, is uncorked and goes on from
        // its own place; from Idle a new stream starts at fromMs, e.g. 1500 ms at 16000 Hz is
        // frame 24000, clamped to 0..format_.frames.
        if (mode_ == Mode::Paused && (stream_ || waitsForServer_))
            applyCork(false);  // on from where it was paused or sought to
        else
            startStream(std::clamp<qint64>(fromMs * format_.sampleRate / 1000, 0, format_.frames), false);
    }
    setMode(Mode::Playing);
}

void SoundServerPlayer::pause() {
    // Only from Playing; the corked stream keeps what it holds, so play() resumes without a seek.
    if (mode_ != Mode::Playing) return;
    {
        Lock lock(loop_);
        applyCork(true);
    }
    setMode(Mode::Paused);
    emit positionChanged(position());
}

void SoundServerPlayer::stop() {
    // Without a thread there is no stream, so only the mode is reset.
    if (loop_) {
        Lock lock(loop_);
        releaseStream();
    }
    setMode(Mode::Idle);
}

void SoundServerPlayer::seek(qint64 ms) {
    // Otherwise the stream is replaced, corked if paused; e.g. 2500 ms at 44100 Hz starts at frame
    // 110250.
    if (mode_ == Mode::Idle) return;  // play() gets the place
    {
        Lock lock(loop_);
        startStream(std::clamp<qint64>(ms * format_.sampleRate / 1000, 0, format_.frames), mode_ == Mode::Paused);
    }
    emit positionChanged(position());
}

void SoundServerPlayer::setRate(double rate) {
    if (rate == rate_) return;
    // rate_ is kept even while idle so the next stream takes it.
    rate_ = rate;
    if (mode_ == Mode::Idle) return;
    // The stream goes on at the new rate from the place heard now.
    {
        Lock lock(loop_);
        // positionFrame() is evaluated before startStream resets startFrame_ and streamRate_, so
        // the new stream starts where the old one was heard.
        startStream(positionFrame(), mode_ == Mode::Paused);
    }
    emit positionChanged(position());
}

qint64 SoundServerPlayer::position() const {
    // The zero-rate check keeps the division below from dividing by zero; e.g. frame 48000 at
    // 16000 Hz is 3000 ms.
    if (!loop_ || mode_ == Mode::Idle || format_.sampleRate <= 0) return 0;
    Lock lock(loop_);
    return positionFrame() * 1000 / format_.sampleRate;
}

void SoundServerPlayer::ended(int generation) {
    {
        Lock lock(loop_);
        // An end is taken only for the stream it was posted for.
        if (generation != generation_) return;
        releaseStream();
    }
    setMode(Mode::Idle);
    emit completed();
}

void SoundServerPlayer::fail(const QString& reason) {
    if (loop_) {
        Lock lock(loop_);
        // Dropping the stream stops its callbacks before the mode goes idle and the failure is
        // reported.
        releaseStream();
    }
    setMode(Mode::Idle);
    emit failed(reason);
}

void SoundServerPlayer::setMode(Mode mode) {
    const bool wasPlaying = mode_ == Mode::Playing;
    mode_ = mode;
    // playingChanged fires only when moving into or out of Playing; Idle to Paused emits nothing.
    if (wasPlaying != (mode == Mode::Playing)) emit playingChanged(mode == Mode::Playing);
}

// --- with the lock held ---

void SoundServerPlayer::connectToServer() {
    // An older context is unhooked and dropped before a new one replaces it, so its late state
    // changes cannot reach onContextState.
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Tallivox");
    if (!context_) return;
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { static_cast<SoundServerPlayer*>(self)->onContextState(); }, this);
    // NOAUTOSPAWN launches no server on demand; a connect that fails at once goes through
    // onContextState as a failed state would.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) onContextState();
}

// Records where and at what rate the new stream starts; the stream is made at once on a ready
// connection, otherwise when onContextState sees READY.
void SoundServerPlayer::startStream(qint64 frame, bool corked) {
    releaseStream();
    startFrame_ = frame;
    streamRate_ = rate_;
    corked_ = corked;
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        createStream();
        return;
    }
    waitsForServer_ = true;
    // A connection that broke (the server restarted) is made again; one under way is waited for.
    if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) connectToServer();
}

void SoundServerPlayer::createStream() {
    waitsForServer_ = false;
    // Samples go out as little-endian 32-bit floats with the WAV's channel count and a WAVEEX
    // channel map.
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(format_.sampleRate), uint8_t(format_.channels)};
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX);
    stream_ = pa_stream_new(context_, "Tallivox playback", &spec, &map);
    if (!stream_) {
        // Failures are posted rather than handled here, since fail() runs on the event loop.
        post(generation_, false, serverError(context_, "cannot create a playback stream"));
        return;
    }
    // The stretch restarts at startFrame_ and the time bookkeeping is zeroed, so the new stream's
    // time counts from its own start.
    stretch_->start(startFrame_, format_.frames, streamRate_);
    readFailed_ = false;
    played_ = {};
    shownUsec_ = 0;
    writtenFrames_ = 0;
    pa_stream_set_state_callback(
        stream_, [](pa_stream* s, void* self) { static_cast<SoundServerPlayer*>(self)->onStreamState(s); }, this);
    pa_stream_set_write_callback(
        stream_,
        [](pa_stream* s, size_t bytes, void* self) { static_cast<SoundServerPlayer*>(self)->onWritable(s, bytes); },
        this);
    pa_stream_set_latency_update_callback(
        stream_, [](pa_stream* s, void* self) { static_cast<SoundServerPlayer*>(self)->onTiming(s); }, this);
    // Ran dry: the time stands still from here, which the next timing says.
    pa_stream_set_underflow_callback(
        stream_, [](pa_stream* s, void*) { dropOperation(pa_stream_update_timing_info(s, nullptr, nullptr)); },
        nullptr);
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    // The target buffer is kBufferMs of audio in bytes: 400 ms at 48000 Hz stereo float is 19200
    // frames of 8 bytes, 153600 bytes; the fields set to -1 are left to the server.
    attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(kBufferMs) * PA_USEC_PER_MSEC, &spec));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    auto flags = pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY |
                                   (corked_ ? PA_STREAM_START_CORKED : 0));
    // This matches the flag given to connect, so applyCork on READY sends a cork only if corked_
    // changed meanwhile.
    streamCorked_ = corked_;
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0)
        post(generation_, false, serverError(context_, "cannot connect the playback stream"));
}

void SoundServerPlayer::releaseStream() {
    // Bumping generation_ first makes any post already queued for the old stream stale; with no
    // stream, a pending wait and drain are still cleared.
    ++generation_;
    waitsForServer_ = false;
    if (drain_) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (!stream_) return;
    // Callbacks are cleared before disconnecting, so none reach this object for the stream being
    // dropped.
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    if (pa_stream_get_state(stream_) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

void SoundServerPlayer::applyCork(bool corked) {
    corked_ = corked;
    // A stream not ready yet takes the cork when it is (onStreamState).
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || streamCorked_ == corked) return;
    // Corked, the time stands still at once; uncorked, it runs again once the server says it plays.
    played_ = {playedUsec(), pa_rtclock_now(), false};
    dropOperation(pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr));
    streamCorked_ = corked;
    // Uncorking a stream whose input is already used up starts the drain that drainAtTheEnd
    // skipped while corked.
    drainAtTheEnd();
}

qint64 SoundServerPlayer::positionFrame() const {
    // Played time runs at output speed, and each output second covers streamRate_ seconds of the
    // file; e.g. 2 s at 16000 Hz and rate 1.5 from startFrame_ 8000 gives 8000 + 48000 = 56000.
    const double frames = double(playedUsec()) * format_.sampleRate / 1e6 * streamRate_;
    return std::clamp<qint64>(startFrame_ + qint64(frames), 0, format_.frames);
}

// What the server last said had been played, and from then on the time gone by while it plays;
// never more than was written, never less than shown before.
pa_usec_t SoundServerPlayer::playedUsec() const {
    pa_usec_t usec = played_.usec;
    if (played_.running) {
        const pa_usec_t now = pa_rtclock_now();
        usec += now > played_.at ? now - played_.at : 0;
    }
    // Capped at the duration written so far: 32000 frames written at 16000 Hz caps it at 2 s.
    usec = std::min<pa_usec_t>(usec, pa_usec_t(writtenFrames_) * PA_USEC_PER_SEC / pa_usec_t(format_.sampleRate));
    // shownUsec_ is mutable so this const read can keep the time from going back when a new timing
    // report is lower than the running estimate.
    shownUsec_ = std::max(shownUsec_, usec);
    return shownUsec_;
}

void SoundServerPlayer::onTiming(pa_stream* stream) {
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    if (stream != stream_ || !timing) return;
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    // read_index is how far the server has read from the buffer; less sink_usec, the device's
    // latency, it gives what was heard, e.g. 1.2 s read less 150 ms gives 1.05 s.
    const pa_usec_t read = timing->read_index > 0 ? pa_bytes_to_usec(uint64_t(timing->read_index), spec) : 0;
    // The information was current when the server sent it, some time before this thread got it.
    const pa_usec_t age = std::min<pa_usec_t>(pa_timeval_age(&timing->timestamp), 1000 * PA_USEC_PER_MSEC);
    // The report's moment is backdated by its age, capped at one second; the time runs on only
    // while the server says it plays and the stream is not corked.
    played_ = {read > timing->sink_usec ? read - timing->sink_usec : 0, pa_rtclock_now() - age,
               timing->playing != 0 && !streamCorked_};
}

void SoundServerPlayer::onContextState() {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) {
        if (waitsForServer_) createStream();
    } else if (!PA_CONTEXT_IS_GOOD(state) && (stream_ || waitsForServer_)) {
        waitsForServer_ = false;
        post(generation_, false, serverError(context_, "sound server"));
    }
}

void SoundServerPlayer::onStreamState(pa_stream* stream) {
    if (stream != stream_) return;
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Applies the wanted cork, covering a pause or play that came while the stream connected.
    if (state == PA_STREAM_READY)
        applyCork(corked_);
    else if (state == PA_STREAM_FAILED)
        post(generation_, false, serverError(context_, "playback stream failed"));
}

void SoundServerPlayer::onWritable(pa_stream* stream, size_t bytes) {
    if (stream != stream_ || !stretch_) return;
    // Bytes become whole frames, e.g. 4096 bytes of stereo float make 512 frames; the stretch
    // reads samples_ through the lambda, and a read or write failure is posted once.
    const size_t frameBytes = size_t(format_.channels) * sizeof(float);
    const auto frames = qint64(bytes / frameBytes);
    if (frames > 0 && !stretch_->finished()) {
        buffer_.resize(size_t(frames * format_.channels));
        const qint64 made = stretch_->produce(buffer_.data(), frames, [this](qint64 first, qint64 count, float* out) {
            if (!samples_.read(first, count, out)) readFailed_ = true;
        });
        writtenFrames_ += made;
        QString failure;
        if (readFailed_)
            failure = QStringLiteral("cannot read the audio file");
        else if (made > 0 &&
                 pa_stream_write(stream, buffer_.data(), size_t(made) * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            failure = serverError(context_, "cannot write to the playback stream");
        if (!failure.isEmpty()) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);  // said once; the event loop ends it
            post(generation_, false, failure);
            return;
        }
    }
    // Fresh timing with every write: the time runs from what the server last said for a few
    // hundred milliseconds at the most.
    dropOperation(pa_stream_update_timing_info(stream, nullptr, nullptr));
    // Called after each write, so the drain starts as soon as the stretch has handed on its last
    // frame.
    drainAtTheEnd();
}

void SoundServerPlayer::drainAtTheEnd() {
    // Once the server has played what it holds after the file's last frame, the file has ended. A
    // drain also starts a stream that got less than its start-up amount. Paused at the end (a seek
    // there), the file ends only once played on.
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || !stretch_ || !stretch_->finished() || drain_ ||
        corked_)
        return;
    // Kept in drain_ so releaseStream can cancel it and no second drain starts.
    drain_ = pa_stream_drain(
        stream_,
        [](pa_stream* s, int success, void* self) { static_cast<SoundServerPlayer*>(self)->onDrained(s, success); },
        this);
}

void SoundServerPlayer::onDrained(pa_stream* stream, bool success) {
    if (stream != stream_) return;
    if (drain_) pa_operation_unref(std::exchange(drain_, nullptr));
    // A drain that does not succeed posts nothing.
    if (success) post(generation_, true, {});
}

void SoundServerPlayer::post(int generation, bool finished, const QString& failure) {
    // A queued call runs the handler on the event loop; there generation_ is compared under the
    // lock, and a failure takes precedence over an end.
    QMetaObject::invokeMethod(
        this,
        [this, generation, finished, failure] {
            {
                Lock lock(loop_);
                if (generation != generation_) return;  // news of a stream since replaced
            }
            if (!failure.isEmpty())
                fail(failure);
            else if (finished)
                ended(generation);
        },
        Qt::QueuedConnection);
}

}  // namespace app
