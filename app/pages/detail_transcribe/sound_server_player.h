#pragma once
// The detail screens' player on the desktop's sound server (PulseAudio, or PipeWire's pulse
// server): the WAV's samples are read, stretched to the rate and written to a playback stream on
// a connection and thread of the player's own, so neither the event loop nor a busy screen holds
// the sound up, and the event loop never waits for the server.
//
// A pause corks the stream and a play uncorks it: what was paused goes on without a seek. A seek
// (and a rate change) replaces the stream with one that starts at the new place, corked while
// paused, so what the old stream held is never heard and the new place is ready to play at once.
// The place heard is the stream's own time from where the stream started, at the stream's rate:
// what the server last said it had played (less the device's latency), and the time gone by
// since while it said it plays. Until the server says a stream plays, its time stands still.
#include <pulse/pulseaudio.h>

#include <QString>
#include <memory>
#include <vector>

#include "pages/detail_transcribe/detail_audio_player.h"
#include "pages/detail_transcribe/tempo_stretch.h"
#include "pages/detail_transcribe/wav_probe.h"
#include "pages/detail_transcribe/wav_samples.h"

namespace app {

class SoundServerPlayer : public DetailAudioPlayer {
    Q_OBJECT
public:
    // The latency asked of the server for the stream: a busy machine may leave the player's
    // thread waiting nearly that long before the sound runs out (at 200 ms a loaded test machine
    // ran dry now and then). A play, pause or seek is heard at once anyway.
    static constexpr int kBufferMs = 400;

    explicit SoundServerPlayer(QObject* parent = nullptr);
    ~SoundServerPlayer() override;

    void play(const QString& path, qint64 fromMs) override;
    void pause() override;
    void stop() override;
    void seek(qint64 ms) override;
    void setRate(double rate) override;
    double rate() const override { return rate_; }
    bool isPlaying() const override { return mode_ == Mode::Playing; }
    qint64 position() const override;

private:
    enum class Mode { Idle, Paused, Playing };
    class Lock;

    // With the lock held.
    void connectToServer();
    void startStream(qint64 frame, bool corked);
    void createStream();
    void releaseStream();
    // Corks or uncorks the stream; one not ready yet takes it when it is.
    void applyCork(bool corked);
    void drainAtTheEnd();
    qint64 positionFrame() const;
    pa_usec_t playedUsec() const;
    void onTiming(pa_stream* stream);
    void onContextState();
    void onStreamState(pa_stream* stream);
    void onWritable(pa_stream* stream, size_t bytes);
    void onDrained(pa_stream* stream, bool success);
    // Hands what happened on the server's thread to the event loop, for the stream of `generation`.
    void post(int generation, bool finished, const QString& failure);

    // On the event loop.
    bool open(const QString& path);
    void ended(int generation);
    void fail(const QString& reason);
    void setMode(Mode mode);

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;

    // Shared with the server's thread, under the lock.
    pa_stream* stream_ = nullptr;
    pa_operation* drain_ = nullptr;
    int generation_ = 0;           // counts the streams, so late news of a replaced one is dropped
    bool waitsForServer_ = false;  // a stream is due as soon as the connection is ready
    bool corked_ = false;          // what the stream should be
    bool streamCorked_ = false;    // what the server was last told
    WavFormat format_;             // set only while no stream runs
    qint64 startFrame_ = 0;        // the file's frame where the stream starts
    double streamRate_ = 1.0;
    // The stream's time: what the server last said had been played, when that was (the local
    // monotonic clock) and whether it was playing on; the time last shown, which never goes back;
    // the frames written.
    struct Played {
        pa_usec_t usec = 0, at = 0;
        bool running = false;
    } played_;
    mutable pa_usec_t shownUsec_ = 0;
    qint64 writtenFrames_ = 0;
    WavSamples samples_;
    std::unique_ptr<TempoStretch> stretch_;
    std::vector<float> buffer_;
    bool readFailed_ = false;

    // The event loop's own.
    QString path_;
    Mode mode_ = Mode::Idle;
    double rate_ = 1.0;
};

}  // namespace app
