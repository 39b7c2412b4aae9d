/*
 * Stores what the detail page shows and builds its derived texts. Each setter except setLoaded
 * emits its signal only when the value really changes, so the view redraws only on change.
 * setLoaded always emits, because projectInfo may have been filled in directly.
 */
#include "detail_transcribe_state.h"

#include <chrono>

#include "utils/duration_util.h"

namespace app {

QString DetailTranscribeState::deleteName() const {
    const QString name = fileName();
    return name.isEmpty() ? QStringLiteral("该文件") : name;
}

QString DetailTranscribeState::timeText() const {
    return DurationUtil::formatDuration(std::chrono::milliseconds(playbackPosition_)) + QStringLiteral(" / ") +
           DurationUtil::formatMilliseconds(projectInfo ? std::optional<int64_t>(projectInfo->duration) : std::nullopt);
}

QString DetailTranscribeState::rateText(double rate) {
    // QString::number ignores the locale: always a full stop.
    QString text = QString::number(rate, 'f', 2);
    while (text.endsWith(u'0') && !text.endsWith(QStringLiteral(".0"))) text.chop(1);
    return text;
}

void DetailTranscribeState::setLoaded(const QString& transcriptMessage) {
    loaded_ = true;
    transcriptMessage_ = transcriptMessage;
    emit projectChanged();
    // timeText reads projectInfo's duration, so it may have changed along with the project.
    emit timeTextChanged();
}

void DetailTranscribeState::setAudioMessage(const QString& message) {
    if (message == audioMessage_) return;
    audioMessage_ = message;
    emit audioChanged();
}

void DetailTranscribeState::setCurrentSegmentIndex(int index) {
    if (index == currentSegmentIndex_) return;
    currentSegmentIndex_ = index;
    emit currentSegmentIndexChanged();
}

void DetailTranscribeState::setFontSizeModeValue(int mode) {
    if (mode == fontSizeModeValue_) return;
    fontSizeModeValue_ = mode;
    emit fontSizeModeValueChanged();
}

void DetailTranscribeState::setIsPlaying(bool playing) {
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void DetailTranscribeState::setAudioDuration(qint64 ms) {
    if (ms == audioDuration_) return;
    audioDuration_ = ms;
    emit audioDurationChanged();
}

void DetailTranscribeState::setPlaybackPosition(qint64 ms) {
    if (ms == playbackPosition_) return;
    // Integer division compares whole seconds: 12100 to 12900 stays in second 12, so timeText
    // stays quiet; 12999 to 13000 crosses into second 13 and refreshes it.
    const bool secondChanged = ms / 1000 != playbackPosition_ / 1000;
    playbackPosition_ = ms;
    emit playbackPositionChanged();
    if (secondChanged) emit timeTextChanged();
}

void DetailTranscribeState::setPlaybackRate(double rate) {
    if (rate == playbackRate_) return;
    playbackRate_ = rate;
    emit playbackRateChanged();
}

}  // namespace app
