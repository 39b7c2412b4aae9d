#pragma once
// Cuts long paragraphs at their lines on a worker thread: the layout of a paragraph of hours takes
// seconds. The worker gets the paragraphs' texts as values and sends the pieces back in batches,
// each naming the paragraph, the version of it that was cut and where the batch starts and ends;
// the event loop takes a batch only when the paragraph is still that version and cut up to there.
// A new start stops the run under way; its batches still on their way are dropped.
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "paragraph_line_cutter.h"
#include "utils/worker_thread.h"

namespace app {

class ReceivePort;
class SendPort;

struct ParagraphCutJob {
    int paragraph = 0;
    quint64 version = 0;
    ParagraphText text;
    LineCutPoint at;
    CutJoins joins;  // where the later parts of the paragraph stand cut already
};

struct ParagraphCutBatch {
    int paragraph = 0;
    quint64 version = 0;
    LineCutPoint from, to;
    QList<ParagraphRow> rows;
    bool failed = false;  // the paragraph cannot be cut at its lines
};

class ParagraphCutRunner {
public:
    // Pieces per batch: a few hundredths of a second of layout, a few rows to take in.
    static constexpr int kBatchPieces = 48;
    // The program's end waits for a run until it stops: a stopped run ends after the piece under
    // way, a few milliseconds of layout, which a worker short of a core may take seconds to get.
    static constexpr int kEndWaitMs = WorkerThread::kWaitUntilEnded;

    explicit ParagraphCutRunner(std::function<void(const ParagraphCutBatch&)> deliver);
    ~ParagraphCutRunner();

    // Cuts the paragraphs in the order given, each from its point on until it meets a later part's
    // cut (the pieces this run cuts count too) or the paragraph's end; a job whose point a cut of
    // this run went past is dropped (that cut took its place). A last batch for paragraph -1 tells
    // the end of the run. A run under way is stopped and replaced.
    void start(QList<ParagraphCutJob> jobs, const TextLayoutSpec& spec, int pieceLength);
    void stop();

private:
    // The run, on the worker; false when it was stopped. The jobs go with it.
    static bool cut(QList<ParagraphCutJob> jobs, const TextLayoutSpec& spec, int pieceLength, const SendPort& port,
                    const std::atomic<bool>& ownerGone);

    std::function<void(const ParagraphCutBatch&)> deliver_;
    std::unique_ptr<ReceivePort> port_;
    QPointer<QThread> thread_;
    // The run's: set when this runner goes with its screen; a run stopped otherwise (a new run,
    // another layout) keeps the heap as it is, the screen staying.
    std::shared_ptr<std::atomic<bool>> ownerGone_;
};

}  // namespace app

Q_DECLARE_METATYPE(app::ParagraphCutBatch)
