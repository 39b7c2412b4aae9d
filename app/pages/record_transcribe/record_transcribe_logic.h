#pragma once
// The controller of the /recordTranscribe page: carries one recording from the project the home
// card created to its saved files and rows, with live transcription and live sending to the
// recorder. Every way of ending goes through one latch, and the save runs on a session object
// that outlives the page.
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "pages/page_logic.h"
#include "pages/record_transcribe/record_transcribe_state.h"
#include "services/audio/recognition_connection.h"
#include "utils/event_util.h"

namespace app {

class AudioService;
class BlockStream;
class TranscribeLogic;
class UsbTransferPcmService;
struct AstMessage;

class RecordTranscribeLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    // 4 h 55 min of audio ends the recording by itself.
    static constexpr qint64 kMaxDurationMs = 17'700'000;
    static constexpr int kNetworkCheckMs = 3000;
    static constexpr const char* kTag = "recordTranscribe";

    RecordTranscribeLogic();
    ~RecordTranscribeLogic() override;
    RecordTranscribeState* state() { return &state_; }

    void onInit() override;
    void onClose() override;

    // Loads the project and starts the recording; fails (no capture) when the project is missing.
    QFuture<void> initProjectAndJsonInfo();
    Q_INVOKABLE void onRestoreClick();
    Q_INVOKABLE void onMuteClick();
    // Ends and saves; completes when the save has finished (also when the page is gone by then).
    QFuture<void> onEndClick(const QString& id = {}, bool isDeviceDetached = false);
    Q_INVOKABLE void endClick(const QString& id) { onEndClick(id); }
    // Discards the recording and its project.
    Q_INVOKABLE void onExist();
    Q_INVOKABLE void changeLanguage(const QString& languageCode);
    Q_INVOKABLE QString getFormattedTime() const;
    Q_INVOKABLE void splitParagraph();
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
    bool isEnding() const { return ending_; }

    // Tests: a smaller maximum length.
    qint64 maxDurationMs = kMaxDurationMs;

signals:
    void rebuildRequested();

protected:
    void onRouteArguments(const QVariant& arguments) override;

private:
    enum class EndKind { Save, AutoStop, Discard };
    struct Session;

    bool beginEnding();
    void onPcm(const QByteArray& block);
    void onOpus(const QByteArray& record);
    void onMessage(const QByteArray& data, bool isText);
    QFuture<void> connectWebsocket();
    void networkCheck();
    void closeRecognition();
    void report(const QString& eventId, const QString& sceneMode, const QVariantMap& extra = {});
    QString cardModeLabel() const;

    RecordTranscribeState state_;
    std::shared_ptr<TranscribeLogic> transcribeLogic_;
    std::shared_ptr<UsbTransferPcmService> usbPcm_;
    QPointer<RecognitionConnection> recognition_;
    QMetaObject::Connection pcmConnection_, opusConnection_, sessionConnection_, deviceConnection_;
    QTimer networkTimer_;
    qint64 pcmByteCount_ = 0;
    bool ending_ = false;
    bool exitHookSet_ = false;
};

}  // namespace app
