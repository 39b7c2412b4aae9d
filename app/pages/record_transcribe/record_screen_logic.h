#pragma once
// What a recording screen does itself beside drawing its recording controller: it starts the
// recording once, warns once when the microphone is off in meeting mode, keeps the text size,
// passes the language picked in its header to the card state and the controller, acts on the
// exit dialog's answer and reports the events that belong to the screen.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>
#include <memory>

#include "pages/record_transcribe/record_transcribe_logic.h"
#include "waveform_painter_logic.h"

namespace app {

class HomeBasicCardLogic;

namespace ExitChoiceEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(ExitChoice)
// The answers of the exit dialog; Dismissed is a tap outside it.
enum Value { Cancel, Exit, SaveAndExit, CloseButton, Dismissed };
Q_ENUM_NS(Value)
}  // namespace ExitChoiceEnum
using ExitChoice = ExitChoiceEnum::Value;

class RecordScreenLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(app::RecordTranscribeLogic* recording READ recording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(bool translation READ translation WRITE setTranslation NOTIFY recordingChanged)
    Q_PROPERTY(app::HomeBasicCardLogic* card READ card CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool enableTrans READ enableTrans NOTIFY recordingChanged)
    Q_PROPERTY(bool meetingMode READ meetingMode NOTIFY recordingChanged)
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(int fontSizeMode READ fontSizeMode NOTIFY fontSizeModeChanged)
    Q_PROPERTY(app::WaveformPainterState* waveformState READ waveformState CONSTANT)
    Q_PROPERTY(QVariant transcribeLanguageType READ transcribeLanguageType CONSTANT)

public:
    // Registers the waveform's controller for the screen's waveforms (and removes it again when
    // the screen goes, so the next recording's waveform starts empty).
    explicit RecordScreenLogic(QObject* parent = nullptr);
    ~RecordScreenLogic() override;

    RecordTranscribeLogic* recording() const { return recording_; }
    void setRecording(RecordTranscribeLogic* recording);
    bool translation() const { return translation_; }
    void setTranslation(bool translation);
    HomeBasicCardLogic* card() const { return card_.get(); }
    bool ready() const { return ready_; }
    bool enableTrans() const;
    bool meetingMode() const;
    QString elapsed() const;
    int fontSizeMode() const { return fontSizeMode_; }
    WaveformPainterState* waveformState() const { return waveform_->state(); }
    QVariant transcribeLanguageType() const;

    // Starts the recording once; `ready` turns true when it has started.
    Q_INVOKABLE void start();
    // After a frame: in meeting mode, the controller's warning "请打开麦克风权限" when the
    // microphone is off, at most once per screen.
    Q_INVOKABLE void checkMicrophone();
    // The back button: reports it; the view then opens the exit dialog.
    Q_INVOKABLE void back();
    Q_INVOKABLE void exitAnswered(app::ExitChoiceEnum::Value choice);
    // The end button.
    Q_INVOKABLE void end();
    // A report of the header's language chooser: the first is the language it starts with and
    // changes nothing; every later one is a pick, which goes to the card state and the controller
    // and is reported when it changed the recording's language (a pick of the language already
    // chosen changes nothing and reports nothing).
    Q_INVOKABLE void languageReported(const QVariantMap& language);
    // The translation screen's swap button: the direction flips and the recording follows it.
    Q_INVOKABLE void swap();
    // A text size picked in the font-size popup: 0 small, 1 medium, 2 large.
    Q_INVOKABLE void fontSizePicked(int mode);

    // "标准", "大" or "超大".
    static QString fontSizeLabel(int mode);

signals:
    void recordingChanged();
    void readyChanged();
    void elapsedChanged();
    void fontSizeModeChanged();

private:
    QString prefix() const { return translation_ ? QStringLiteral("FD2505") : QStringLiteral("FD2504"); }
    void reportRecord(const QString& eventId) const;
    void reportSetting(const QString& eventId, const QVariantMap& extra, bool hasPlatform) const;

    QPointer<RecordTranscribeLogic> recording_;
    std::shared_ptr<HomeBasicCardLogic> card_;
    std::shared_ptr<WaveformPainterLogic> waveform_;
    QMetaObject::Connection durationConnection_;
    qint64 shownSecond_ = -1;  // the whole second `elapsed` last announced
    bool translation_ = false;
    bool started_ = false;
    bool ready_ = false;
    bool chooserStartSeen_ = false;
    int fontSizeMode_ = 0;
};

}  // namespace app
