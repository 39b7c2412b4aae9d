#pragma once
// The controller of the /recordTranscribe page: carries one recording from the project the home
// card created to its saved files and rows, with live transcription and live sending to the
// recorder. Every way of ending goes through one latch, and the save runs on a session object
// that outlives the page. The translation recording controller is this one with a second
// transcript; it changes the steps marked virtual.
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "api/api_result.h"
#include "pages/page_logic.h"
#include "pages/record_transcribe/record_transcribe_state.h"
#include "services/audio/recognition_connection.h"
#include "utils/event_util.h"
#include "utils/recording_save.h"
#include "utils/transcript_journal.h"

namespace app {

class AppLocalizations;
class AudioService;
class BlockStream;
class TranscribeLogic;
class UsbTransferPcmService;
struct AstMessage;
struct AstResultResponse;
struct HostBool;
struct HostRecordError;

class RecordTranscribeLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(app::TranscribeLogic* transcribeLogic READ transcribeLogic CONSTANT)
public:
    // 4 h 55 min of audio ends the recording by itself.
    static constexpr qint64 kMaxDurationMs = 17'700'000;
    static constexpr int kNetworkCheckMs = 3000;
    // Audio of one Opus record of the host.
    static constexpr qint64 kOpusRecordMs = 40;
    static constexpr const char* kTag = "recordTranscribe";

    RecordTranscribeLogic();
    ~RecordTranscribeLogic() override;
    RecordTranscribeState* state() { return state_.get(); }

    void onInit() override;
    void onClose() override;

    // Loads the project and starts the recording; fails (no capture) when the project is missing.
    QFuture<void> initProjectAndJsonInfo();
    Q_INVOKABLE void onRestoreClick();
    Q_INVOKABLE void onMuteClick();
    // Ends and saves; completes when the save has finished (also when the page is gone by then).
    // A second ending of any kind gets the first one's completion.
    QFuture<void> onEndClick(const QString& id = {}, bool isDeviceDetached = false);
    Q_INVOKABLE void endClick(const QString& id) { onEndClick(id); }
    // Discards the recording and its project.
    Q_INVOKABLE void onExist();
    // A new transcription language; only a real change opens a new session. False when nothing
    // changed (the language the recording already has, or the recording is ending).
    Q_INVOKABLE bool changeLanguage(const QString& languageCode);
    Q_INVOKABLE QString getFormattedTime() const;
    // In meeting mode, warns once per screen when the microphone cannot be used; later calls (a
    // screen's redraws) do nothing. The start runs it.
    Q_INVOKABLE void checkMicrophoneOnce();
    // The transcript's text size (FontSizeMode's index); `save` also stores it as the preference.
    Q_INVOKABLE void setFontSizeMode(int mode, bool save = true);
    Q_INVOKABLE virtual void splitParagraph();
    // Stop and save for the session expiry and the maximum length.
    QFuture<void> stopAudio(const QString& newName = {}, bool isAutoStop = false);

    // "HH:MM:SS" of a duration in milliseconds; hours are not limited to two digits.
    static QString formatTime(qint64 milliseconds);
    // Rounded milliseconds of a PCM byte count (16 kHz mono 16-bit), halves away from zero.
    static qint64 durationOfBytes(qint64 bytes);
    // The first whole segments whose texts reach 50 UTF-16 units.
    static QString summaryOf(const QList<Segment>& segments);

    TranscribeLogic* transcribeLogic() const { return transcribeLogic_.get(); }
    RecognitionConnection* recognition() const { return recognition_; }
    UsbTransferPcmService* usbTransferPcmService() const { return usbPcm_.get(); }
    qint64 pcmByteCount() const { return pcmByteCount_; }
    // True once an end, a stop or a discard began.
    bool isEnding() const { return ending_.has_value(); }

    // Tests: a smaller maximum length.
    qint64 maxDurationMs = kMaxDurationMs;

signals:
    void rebuildRequested();

protected:
    // What tells the two recording controllers apart.
    struct Flavour {
        QString tag;
        QString startEvent, pauseEvent, resumeEvent, micOnEvent, micOffEvent;
        QString connectFailure;  // the log line's start when a session cannot be opened
        // The warning when recognition cannot be had: a text of the application's tables.
        QString AppLocalizations::*unavailable = nullptr;
    };
    // What a save needs once the recording has ended: a copy of the recording's data, so the
    // save finishes when the page (and this controller) is gone in the meantime.
    struct Session;

    RecordTranscribeLogic(std::unique_ptr<RecordTranscribeState> state, Flavour flavour);

    void onRouteArguments(const QVariant& arguments) override;
    // The view controllers are made and registered; the live lists emptied at the start.
    virtual void registerViewLogics();
    virtual void clearLiveLists();
    virtual void disposeViewLogics();
    // The journals that keep the saved transcripts' final segments beside the recording.
    virtual void startJournals();
    virtual void closeJournals();
    // A result with its times moved onto the recording's timeline.
    AstResultResponse onRecordingTimeline(const AstResultResponse& result) const;
    virtual void logInit();
    virtual QFuture<ApiResult<QString>> requestSessionAddress();
    virtual void handleMessage(const AstMessage& message);
    // The translation a save writes next to the transcript; none for a transcribe recording.
    virtual std::optional<QList<Segment>> savedTranslation() const { return std::nullopt; }
    // "sceneMode" of the pause and continue events, and "transcriptionMethod" of the end's event.
    virtual QString sessionSceneMode() const;
    virtual QString transcriptionMethod() const;

    // Stores the project's languages, then (with recognition on) a new session.
    void applyLanguages(const std::optional<QString>& source, const std::optional<QString>& target);
    QFuture<void> connectWebsocket();
    void report(const QString& eventId, const QString& sceneMode, const QVariantMap& extra = {}) const;
    static void reportFor(const QString& fileId, const QString& eventId, const QString& sceneMode,
                          const QVariantMap& extra);
    QString modeSceneLabel() const;
    const Flavour& flavour() const { return flavour_; }

    std::unique_ptr<RecordTranscribeState> state_;
    std::shared_ptr<TranscribeLogic> transcribeLogic_;
    TranscriptJournal journal_;  // of the saved transcript

private:
    // How a recording ends; every way goes through end().
    struct Ending {
        QString reportId;  // the telemetry event of a successful save, or none
        bool deviceDetached = false;
        QString newName;  // the project's new name after the save, or none
        bool autoStop = false;
        bool toast = true;  // "保存成功" after the save
    };

    // The language type the last session was asked for (none before the first request).
    std::optional<std::optional<int>> sessionLanguageType_;

    bool latch();
    QFuture<void> end(const Ending& how);
    // What the screen does with the save's outcome (RecordingSave): the toasts, the telemetry, the
    // live stream's end and the way home.
    static QFuture<void> afterSave(std::shared_ptr<Session> session, const RecordingSaveOutcome& outcome);
    static QFuture<void> afterComplete(std::shared_ptr<Session> session);
    static QFuture<void> finishSave(std::shared_ptr<Session> session, bool hostStopped, QVariant home);
    // The start's steps from the capture on: the host's recording, the PCM and Opus feeds, the
    // live stream to the recorder.
    QFuture<void> startCapture();
    void onPcm(const QByteArray& block);
    // Runs the live stream's pause or resume once the host has answered its own.
    void followHost(QFuture<HostBool> answer, void (UsbTransferPcmService::*step)());
    void onOpus(const QByteArray& record);
    // The host could not write the recording's files: end it and save what was written.
    void onWriteFailed(const HostRecordError& error);
    void networkCheck();
    void closeRecognition();
    // An opening of recognition failed: the user is told once, and the recording goes on.
    void onRecognitionFailed(const QString& reason);

    Flavour flavour_;
    std::shared_ptr<UsbTransferPcmService> usbPcm_;
    QPointer<RecognitionConnection> recognition_;
    QMetaObject::Connection pcmConnection_, opusConnection_, sessionConnection_, deviceConnection_, errorConnection_;
    QTimer networkTimer_;
    qint64 pcmByteCount_ = 0;
    qint64 opusRecords_ = 0;               // Opus records of this recording so far
    std::optional<QFuture<void>> ending_;  // set by the first ending; later ones wait for it
    bool exitHookSet_ = false;
    bool micWarned_ = false;        // the microphone warning has been shown
    bool micCheckRunning_ = false;  // a microphone check is under way
    // Recognition's failure has been shown and no result has arrived since: later failed
    // openings (each network check tries again) stay quiet.
    bool recognitionWarned_ = false;
};

}  // namespace app
