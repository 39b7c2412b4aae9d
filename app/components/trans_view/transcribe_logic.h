#pragma once
// The transcript view's controller: turns recognition results into segments (a partial result
// replaces the partial ones before it), loads a stored transcript, highlights the playing segment
// and asks the view to scroll.
#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <memory>
#include <optional>

#include "models/cbb/ast_response.h"
#include "models/project_info.h"
#include "store/registry.h"
#include "trans_view_state.h"

namespace app {

class TranscribeLogic : public QObject, public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recording and detail controllers")
    Q_PROPERTY(app::TranscribeState* state READ state CONSTANT)

public:
    static constexpr int kScrollDelayMs = 16;

    explicit TranscribeLogic(QObject* parent = nullptr);

    TranscribeState* state() const { return state_.get(); }

    // A live result of kind "transcript", in the given language.
    void handleAstTranscribeStructEvent(const AstResultResponse& result, const QString& language);
    // The result's words as a segment, blue while partial and dark when final.
    static Segment convertCbbStruct2MirovaskStruct(const AstResultResponse& result);
    void replaceIntermediateOnly(Segment segment);
    void replaceIntermediateWithFinalResult(Segment segment);
    // Asks the view to scroll to the end a moment later (each result its own request).
    void scrollToBottom();
    // Ends the current paragraph (at a language change).
    void splitParagraph();
    // A stored transcript: every segment final and in the default colour.
    void handleSegmentsStructEvent(const QList<Segment>& segments);
    // The same, prepared on any thread (a worker that read the document) and then handed over.
    static StoredSegments prepareStoredSegments(QList<Segment> segments);
    void handlePreparedSegments(StoredSegments stored) { state_->install(std::move(stored)); }
    // Highlights the segment (-1: none) and asks the view to bring its paragraph into view.
    Q_INVOKABLE void scrollToSegment(int index);
    // A tap on a segment: plays from its start (0 when it has none) and reports the tap.
    Q_INVOKABLE void seekToSegment(int index);
    void seekAudioPosition(qint64 milliseconds);
    void dispose() {}

    // Set by the detail screens' controllers.
    std::function<void(qint64 milliseconds)> onSeekAudioPosition;
    // The project shown, for the telemetry of a tap; none on a screen without one.
    std::optional<ProjectInfo> project;

signals:
    void scrollToBottomRequested();
    void scrollToParagraphRequested(int paragraph);

private:
    std::unique_ptr<TranscribeState> state_;
};

}  // namespace app
