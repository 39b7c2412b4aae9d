#pragma once
// What the /detailTranscribe page shows: the stored project, its transcript's highlight, the
// player's state and the text size. The controller writes it; the view only reads it.
#include <QList>
#include <QString>
#include <optional>

#include "models/file_info.h"
#include "models/project_info.h"
#include "models/struct/segment.h"
#include "pages/page_state.h"

namespace app {

class DetailTranscribeState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool loaded READ loaded NOTIFY projectChanged)
    Q_PROPERTY(bool hasTranscribe READ hasTranscribe NOTIFY projectChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY projectChanged)
    // The name the delete dialog asks about ("该文件" without one).
    Q_PROPERTY(QString deleteName READ deleteName NOTIFY projectChanged)
    // Why the transcript cannot be shown although the project has one; empty otherwise.
    Q_PROPERTY(QString transcriptMessage READ transcriptMessage NOTIFY projectChanged)
    // False when the project's audio is missing or cannot be played; `audioMessage` says why.
    Q_PROPERTY(bool audioAvailable READ audioAvailable NOTIFY audioChanged)
    Q_PROPERTY(QString audioMessage READ audioMessage NOTIFY audioChanged)
    Q_PROPERTY(int currentSegmentIndex READ currentSegmentIndex NOTIFY currentSegmentIndexChanged)
    Q_PROPERTY(int fontSizeModeValue READ fontSizeModeValue NOTIFY fontSizeModeValueChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(qint64 audioDuration READ audioDuration NOTIFY audioDurationChanged)
    Q_PROPERTY(qint64 playbackPosition READ playbackPosition NOTIFY playbackPositionChanged)
    Q_PROPERTY(double playbackRate READ playbackRate NOTIFY playbackRateChanged)
    // "1.0", "1.25" ...: the rate as the speed button's picture and the telemetry name it.
    Q_PROPERTY(QString rateText READ rateText NOTIFY playbackRateChanged)
    // The slider: whole seconds of the position and of the audio's length.
    Q_PROPERTY(double positionSeconds READ positionSeconds NOTIFY playbackPositionChanged)
    Q_PROPERTY(double durationSeconds READ durationSeconds NOTIFY audioDurationChanged)
    // The position and the project's length, "00:12 / 01:05".
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)

public:
    static constexpr const char* kNoTranscribe = "暂无转写";

    int64_t projectId = 0;
    std::optional<ProjectInfo> projectInfo;
    QList<FileInfo> fileInfos;
    std::optional<FileInfo> audioFile;
    std::optional<QList<Segment>> segments;

    bool loaded() const { return loaded_; }
    bool hasTranscribe() const {
        return projectInfo && !projectInfo->summary.isEmpty() && projectInfo->summary != kNoTranscribe;
    }
    QString fileName() const { return projectInfo ? projectInfo->fileName : QString(); }
    QString deleteName() const;
    QString transcriptMessage() const { return transcriptMessage_; }
    bool audioAvailable() const { return audioMessage_.isEmpty(); }
    QString audioMessage() const { return audioMessage_; }
    int currentSegmentIndex() const { return currentSegmentIndex_; }
    int fontSizeModeValue() const { return fontSizeModeValue_; }
    bool isPlaying() const { return isPlaying_; }
    qint64 audioDuration() const { return audioDuration_; }
    qint64 playbackPosition() const { return playbackPosition_; }
    double playbackRate() const { return playbackRate_; }
    QString rateText() const { return rateText(playbackRate_); }
    double positionSeconds() const { return double(playbackPosition_ / 1000); }
    double durationSeconds() const { return double(audioDuration_ / 1000); }
    QString timeText() const;

    // The rate's shortest decimal text with at least one decimal digit, in the C locale.
    static QString rateText(double rate);

    void setLoaded(const QString& transcriptMessage);
    void setAudioMessage(const QString& message);
    void setCurrentSegmentIndex(int index);
    void setFontSizeModeValue(int mode);
    void setIsPlaying(bool playing);
    void setAudioDuration(qint64 ms);
    void setPlaybackPosition(qint64 ms);
    void setPlaybackRate(double rate);

signals:
    void projectChanged();
    void audioChanged();
    void currentSegmentIndexChanged();
    void fontSizeModeValueChanged();
    void isPlayingChanged();
    void audioDurationChanged();
    void playbackPositionChanged();
    void playbackRateChanged();
    void timeTextChanged();

private:
    bool loaded_ = false;
    QString transcriptMessage_;
    QString audioMessage_;
    int currentSegmentIndex_ = -1;
    int fontSizeModeValue_ = 0;
    bool isPlaying_ = false;
    qint64 audioDuration_ = 0;
    qint64 playbackPosition_ = 0;
    double playbackRate_ = 1.0;
};

}  // namespace app
