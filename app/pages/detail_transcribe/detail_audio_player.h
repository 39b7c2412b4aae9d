#pragma once
// The detail screens' audio player: plays a local file from a position, pauses, stops, seeks and
// changes the rate, and reports its state, the duration, the position (once per displayed frame
// while playing) and the end of the file. `MediaAudioPlayer` plays through the desktop's sound
// server; tests may hand the screens another player through `setFactory`.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QTimer;

namespace app {

class DetailAudioPlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<DetailAudioPlayer>()>;

    using QObject::QObject;
    // The player the screens get: a MediaAudioPlayer unless a factory is set (nullptr: the default).
    static std::unique_ptr<DetailAudioPlayer> make();
    static void setFactory(Factory factory);

    // Plays the file from the position; a new path replaces the source first.
    virtual void play(const QString& path, qint64 fromMs) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
    virtual bool isPlaying() const = 0;

signals:
    void playingChanged(bool playing);
    void durationChanged(qint64 ms);
    void positionChanged(qint64 ms);
    void completed();
    // The file cannot be played (missing, unreadable, not audio); the text says why.
    void failed(const QString& reason);
};

// Qt Multimedia's player with an audio output on the default device. The player's own position
// reports are sparse, so while it plays a timer at the display's pace reads the position.
class MediaAudioPlayer : public DetailAudioPlayer {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16;

    explicit MediaAudioPlayer(QObject* parent = nullptr);
    ~MediaAudioPlayer() override;

    void play(const QString& path, qint64 fromMs) override;
    void pause() override;
    void stop() override;
    void seek(qint64 ms) override;
    void setRate(double rate) override;
    double rate() const override;
    bool isPlaying() const override { return playing_; }

private:
    void moveTo(qint64 ms);
    void tick();

    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QTimer> frames_;
    QString path_;
    qint64 lastPosition_ = -1;
    qint64 pendingSeek_ = -1;
    bool playAfterSeek_ = false;
    bool playing_ = false;
};

}  // namespace app
