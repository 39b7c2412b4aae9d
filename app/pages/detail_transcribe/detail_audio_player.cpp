#include "detail_audio_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace app {
namespace {
DetailAudioPlayer::Factory& factory() {
    static DetailAudioPlayer::Factory f;
    return f;
}
}  // namespace

std::unique_ptr<DetailAudioPlayer> DetailAudioPlayer::make() {
    if (factory()) return factory()();
    return std::make_unique<MediaAudioPlayer>();
}

void DetailAudioPlayer::setFactory(Factory f) { factory() = std::move(f); }

MediaAudioPlayer::MediaAudioPlayer(QObject* parent)
    : DetailAudioPlayer(parent),
      output_(std::make_unique<QAudioOutput>()),
      player_(std::make_unique<QMediaPlayer>()),
      frames_(std::make_unique<QTimer>()) {
    player_->setAudioOutput(output_.get());
    frames_->setInterval(kFrameMs);
    frames_->setTimerType(Qt::PreciseTimer);
    connect(frames_.get(), &QTimer::timeout, this, &MediaAudioPlayer::tick);
    connect(player_.get(), &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        const bool playing = s == QMediaPlayer::PlayingState;
        if (playing)
            frames_->start();
        else
            frames_->stop();
        if (playing == playing_) return;
        playing_ = playing;
        emit playingChanged(playing);
    });
    connect(player_.get(), &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms > 0) emit durationChanged(ms);
    });
    // Paused or stopped, the player's own reports carry the seeks.
    connect(player_.get(), &QMediaPlayer::positionChanged, this, [this](qint64) {
        if (!frames_->isActive()) tick();
    });
    // A position asked for before the file could seek. Qt's GStreamer player says the file is
    // loaded before it can seek there, so the seek waits for this rather than for the load.
    // A play asked for meanwhile starts after the seek: started before it, the file's first
    // moments would reach the speakers.
    connect(player_.get(), &QMediaPlayer::seekableChanged, this, [this](bool seekable) {
        if (!seekable || pendingSeek_ < 0) return;
        player_->setPosition(std::exchange(pendingSeek_, -1));
        if (std::exchange(playAfterSeek_, false)) player_->play();
    });
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            frames_->stop();
            lastPosition_ = -1;
            emit completed();
        } else if (status == QMediaPlayer::InvalidMedia) {
            emit failed(player_->errorString());
        }
    });
    connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error != QMediaPlayer::NoError) emit failed(text.isEmpty() ? QStringLiteral("playback error") : text);
    });
}

MediaAudioPlayer::~MediaAudioPlayer() {
    frames_->stop();
    player_->disconnect(this);
    player_->stop();
}

void MediaAudioPlayer::play(const QString& path, qint64 fromMs) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        emit failed(QStringLiteral("cannot read ") + path);
        return;
    }
    if (path != path_) {
        path_ = path;
        player_->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    }
    moveTo(fromMs);
    if (pendingSeek_ >= 0)
        playAfterSeek_ = true;
    else
        player_->play();
}

void MediaAudioPlayer::pause() {
    playAfterSeek_ = false;
    player_->pause();
}

void MediaAudioPlayer::stop() {
    pendingSeek_ = -1;
    playAfterSeek_ = false;
    player_->stop();
    lastPosition_ = -1;
}

void MediaAudioPlayer::seek(qint64 ms) {
    if (path_.isEmpty()) return;  // nothing open yet: play() starts from the position it is given
    moveTo(ms);
}

// QMediaPlayer drops a position set while the file cannot seek yet; it is kept until it can.
void MediaAudioPlayer::moveTo(qint64 ms) {
    if (player_->isSeekable()) {
        pendingSeek_ = -1;
        player_->setPosition(ms);
    } else {
        pendingSeek_ = ms;
    }
}

void MediaAudioPlayer::setRate(double rate) { player_->setPlaybackRate(rate); }

double MediaAudioPlayer::rate() const { return player_->playbackRate(); }

void MediaAudioPlayer::tick() {
    // Until a waiting seek is made the player reads the start of the file, which is not where it
    // is going: the screen keeps the position it asked for.
    if (pendingSeek_ >= 0) return;
    const qint64 position = player_->position();
    if (position == lastPosition_) return;
    lastPosition_ = position;
    emit positionChanged(position);
}

}  // namespace app
