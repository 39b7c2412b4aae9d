#include "paragraph_cut_runner.h"

#include <utility>

#include "utils/heap_release.h"
#include "utils/message_port.h"
#include "utils/worker_thread.h"

namespace app {

ParagraphCutRunner::ParagraphCutRunner(std::function<void(const ParagraphCutBatch&)> deliver)
    : deliver_(std::move(deliver)) {}

ParagraphCutRunner::~ParagraphCutRunner() { stop(); }

void ParagraphCutRunner::stop() {
    port_.reset();  // what the run still sends is dropped
    WorkerThread::stop(thread_);
    thread_ = nullptr;
}

void ParagraphCutRunner::start(QList<ParagraphCutJob> jobs, const TextLayoutSpec& spec, int pieceLength) {
    if (replaced_) *replaced_ = true;
    stop();
    if (jobs.isEmpty()) return;
    replaced_ = std::make_shared<std::atomic<bool>>(false);
    port_ = std::make_unique<ReceivePort>(
        [this](const QVariant& message) { deliver_(message.value<ParagraphCutBatch>()); });
    const SendPort port = port_->sendPort();
    thread_ = WorkerThread::start(QStringLiteral("paragraph cut"),
                                  [jobs = std::move(jobs), spec, pieceLength, port, replaced = replaced_]() mutable {
                                      if (cut(std::exchange(jobs, {}), spec, pieceLength, port) || *replaced) return;
                                      // Stopped: the screen has probably gone, and the trim it asked for
                                      // ran before this run let go of its paragraphs and layouts.
                                      HeapRelease::releaseNow();
                                  });
}

bool ParagraphCutRunner::cut(QList<ParagraphCutJob> jobs, const TextLayoutSpec& spec, int pieceLength,
                             const SendPort& port) {
    for (const ParagraphCutJob& job : jobs) {
        LineCutPoint at = job.at;
        const int end = job.end >= 0 ? job.end : job.text.length();
        while (at.from < end) {
            if (WorkerThread::stopRequested()) return false;
            ParagraphCutBatch batch{job.paragraph, job.version, at, at, {}, false};
            batch.failed = !ParagraphLineCutter::cut(job.text, job.paragraph, spec, at, pieceLength, kBatchPieces,
                                                     batch.rows, end);
            batch.to = at;
            port.send(QVariant::fromValue(batch));
            if (batch.failed) break;
        }
    }
    port.send(QVariant::fromValue(ParagraphCutBatch{-1, 0, {}, {}, {}, false}));  // the run is over
    return true;
}

}  // namespace app
