#pragma once
// The detail screens' audio player: plays a local file from a position, pauses, stops, seeks and
// changes the rate, and reports its state, the duration, the end of the file and the position
// where it jumps (a seek, a pause, a rate change); between those, `position()` tells where it is
// (`PositionFollower` reads it when what the screen shows changes). `SoundServerPlayer` plays
// through the desktop's sound server; tests may hand the screens another player through
// `setFactory`.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace app {

class DetailAudioPlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<DetailAudioPlayer>()>;

    using QObject::QObject;
    // The player the screens get: a SoundServerPlayer unless a factory is set (nullptr: the default).
    static std::unique_ptr<DetailAudioPlayer> make();
    static void setFactory(Factory factory);

    // Plays the file: from `fromMs` when the player holds no place in it (the first play, after
    // stop() or the end of the file, or another file), else on from where it was paused or sought
    // to, without a seek.
    virtual void play(const QString& path, qint64 fromMs) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // Moves the place in the file playing or paused; before the first play, play() gets the place.
    virtual void seek(qint64 ms) = 0;
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
    virtual bool isPlaying() const = 0;
    // The place in the file being heard now, in milliseconds.
    virtual qint64 position() const = 0;

signals:
    void playingChanged(bool playing);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void completed();
    // The file cannot be played (missing, unreadable, not audio, no sound server); the text says why.
    void failed(const QString& reason);
};

}  // namespace app
