/*
 * Holds what the recording page binds to: four notifying properties (mute, recording, duration in
 * milliseconds, text-size index) and plain fields that the controller fills for the recording in
 * progress. Each setter emits its signal only when the value really changes, and passes the new
 * value along. The plain fields notify nobody, so the view sees them only through direct reads.
 */
#pragma once
// What the /recordTranscribe page shows, and the recording it carries.
#include <QList>

#include "models/project_info.h"
#include "models/struct/segment.h"
#include "pages/page_state.h"

namespace app {

class RecordTranscribeState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool isMute READ isMute NOTIFY isMuteChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(qint64 recordDuration READ recordDuration NOTIFY recordDurationChanged)
    // FontSizeMode's index: small, medium or large.
    Q_PROPERTY(int fontSizeMode READ fontSizeMode NOTIFY fontSizeModeChanged)

public:
    int64_t projectId = 0;
    bool enableTrans = false;
    QString mode;  // "meeting" or "media"
    ProjectInfo projectInfo;
    QList<Segment> savedSegments;
    bool isSendToRecorder = false;
    bool isPcmSendReady = false;

    bool isMute() const { return isMute_; }
    void setIsMute(bool v) {
        // The assignment inside the emit stores the value before any listener runs. Setting the
        // same value again emits nothing, so redraws that repeat a value cause no signal storm.
        if (v != isMute_) emit isMuteChanged(isMute_ = v);
    }
    bool isRecording() const { return isRecording_; }
    void setIsRecording(bool v) {
        if (v != isRecording_) emit isRecordingChanged(isRecording_ = v);
    }
    qint64 recordDuration() const { return recordDuration_; }  // milliseconds
    void setRecordDuration(qint64 v) {
        if (v != recordDuration_) emit recordDurationChanged(recordDuration_ = v);
    }

    int fontSizeMode() const { return fontSizeMode_; }
    void setFontSizeMode(int v) {
        if (v != fontSizeMode_) emit fontSizeModeChanged(fontSizeMode_ = v);
    }

signals:
    void isMuteChanged(bool);
    void fontSizeModeChanged(int);
    void isRecordingChanged(bool);
    void recordDurationChanged(qint64);

private:
    // The page starts muted and recording, so a view bound before the controller's first update
    // shows those two values.
    bool isMute_ = true;
    bool isRecording_ = true;
    qint64 recordDuration_ = 0;
    int fontSizeMode_ = 0;
};

}  // namespace app
