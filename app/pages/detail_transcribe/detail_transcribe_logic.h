#pragma once
// The controller of the /detailTranscribe page: loads a stored project, plays its audio and keeps
// the transcript's highlight on the sentence being played; the header's back, delete and text
// size. The translation detail controller is this one with a second column; it changes the steps
// marked virtual.
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "pages/detail_transcribe/detail_audio_player.h"
#include "pages/detail_transcribe/detail_transcribe_state.h"
#include "pages/detail_transcribe/position_follower.h"
#include "pages/detail_transcribe/segment_timeline.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "pages/page_logic.h"

namespace app {

class TranscribeLogic;

class DetailTranscribeLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(app::TranscribeLogic* transcribeLogic READ transcribeLogic CONSTANT)
    // The rates of the speed menu, top to bottom.
    Q_PROPERTY(QList<double> rates READ rates CONSTANT)

public:
    static constexpr qint64 kStepMs = 15000;
    static constexpr const char* kTag = "detailTranscribe";

    DetailTranscribeLogic();
    ~DetailTranscribeLogic() override;
    DetailTranscribeState* state() { return state_.get(); }

    void onInit() override;
    void onClose() override;

    // Reads the project, its file rows and its audio row, and its transcripts on a worker; the
    // screen shows its body once they are read. A missing project shows the empty panel with
    // "文件不存在". A page closed meanwhile gets nothing.
    Q_INVOKABLE void initProjectAndJsonInfo();
    Q_INVOKABLE void playAudio();
    Q_INVOKABLE void pauseAudio();
    Q_INVOKABLE void stopAudio();
    // Shows the position at once and asks the player to go there; playing or paused stays so.
    Q_INVOKABLE void seekTo(qint64 ms);
    Q_INVOKABLE void rewind();
    Q_INVOKABLE void fastForward();
    Q_INVOKABLE void setPlaybackSpeed(double rate);
    Q_INVOKABLE void setFontSizeMode(int mode, bool save = true);
    // A size picked in the font-size popup: stored and reported.
    Q_INVOKABLE void fontSizePicked(int mode);
    // The position slider: a value in seconds (cut to whole seconds), and the drag's ends.
    Q_INVOKABLE void sliderMoved(double seconds);
    Q_INVOKABLE void sliderDragStarted();
    Q_INVOKABLE void sliderDragEnded();
    // The back button: the list, the player stopped.
    Q_INVOKABLE void back();
    // A choice of the download menu ("download_all", "download_audio" or "download_doc").
    Q_INVOKABLE void downloadChosen(const QString& kind);
    // The delete dialog was confirmed: deletes the project and returns to the list; a failed
    // delete keeps everything, says so and stays. True when the project was deleted.
    Q_INVOKABLE bool confirmDelete();

    // Whether the transcripts are being read on the worker.
    bool readingTranscripts() const { return loading_; }
    // Stops the player and deletes the project's rows and folder; "删除成功" when that worked.
    bool deleteProject();
    // One position report of the player: the shown position, then the highlight.
    void onPosition(qint64 ms);
    // The first moment after t at which the screen shows something else: another sentence
    // highlighted (in either column) or another second on the clock and the slider.
    virtual qint64 nextShownChange(qint64 t) const;

    TranscribeLogic* transcribeLogic() const { return transcribeLogic_.get(); }
    static QList<double> rates() { return {0.75, 1.0, 1.25, 1.5, 1.75, 2.0}; }
    DetailAudioPlayer* player() const { return player_.get(); }

protected:
    struct Flavour {
        QString tag;
        QString fileType;  // the telemetry's "fileType"
        bool logFileRows = true;
    };
    DetailTranscribeLogic(std::unique_ptr<DetailTranscribeState> state, Flavour flavour);

    void onRouteArguments(const QVariant& arguments) override;
    virtual void registerViewLogics();
    virtual void disposeViewLogics();
    // How the screen shows a file row's transcript (read and prepared on the worker); none for a
    // row that is no transcript of this screen.
    virtual TranscriptReader::Prepare readsTranscript(const FileInfo& row) const;
    // A file row of the project with, for a transcript, what the worker read of it (taken over);
    // false when the row is none of this screen's.
    virtual bool loadRow(const FileInfo& row, TranscriptRead* read);
    virtual void syncHighlight(qint64 t);
    // The segments of a transcript read, or nothing; logs why and, with `reason`, says why.
    const QList<Segment>* readSegments(const TranscriptRead* read, QString* reason = nullptr) const;
    // One column's highlight rule: the first segment holding t becomes the index when it differs;
    // none found clears the view's highlight and keeps the index. Gives the new index.
    static int syncColumn(const SegmentTimeline& timeline, int current, qint64 t,
                          const std::function<void(int)>& scroll);
    void report(const QString& eventId, const QVariantMap& extra = {}) const;

    std::unique_ptr<DetailTranscribeState> state_;
    std::shared_ptr<TranscribeLogic> transcribeLogic_;
    SegmentTimeline timeline_;
    QString transcriptMessage_;
    Flavour flavour_;

private:
    void connectPlayer();
    void applyRate(double rate);
    void finishLoad(const QList<FileInfo>& rows, QList<TranscriptRead> reads);

    std::unique_ptr<DetailAudioPlayer> player_;
    std::unique_ptr<PositionFollower> follower_;
    // The WAV holds no samples: there is no place in it but its start.
    bool audioHoldsNothing_ = false;
    QMetaObject::Connection sessionConnection_;
    bool rateOnPlay_ = false;
    bool loading_ = false;
    bool closed_ = false;
    QPointer<QThread> reader_;
};

}  // namespace app
