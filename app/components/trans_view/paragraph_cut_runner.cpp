#include "paragraph_cut_runner.h"

#include <QHash>
#include <algorithm>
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
    // Per paragraph: where its cuts may stop, and the stretches this run cut.
    struct Cutting {
        CutJoins joins;
        QList<std::pair<int, int>> passed;
    };
    QHash<int, Cutting> cuttings;
    for (const ParagraphCutJob& job : jobs) {
        auto known = cuttings.find(job.paragraph);
        if (known == cuttings.end()) known = cuttings.insert(job.paragraph, {job.joins, {}});
        Cutting& cutting = *known;
        LineCutPoint at = job.at;
        if (std::any_of(cutting.passed.begin(), cutting.passed.end(),
                        [&](const std::pair<int, int>& p) { return p.first < at.from && at.from < p.second; }))
            continue;
        const int start = at.from;
        while (at.from < job.text.length()) {
            if (WorkerThread::stopRequested()) return false;
            ParagraphCutBatch batch{job.paragraph, job.version, at, at, {}, false};
            batch.failed = !ParagraphLineCutter::cut(job.text, job.paragraph, spec, at, pieceLength, kBatchPieces,
                                                     batch.rows, &cutting.joins);
            batch.to = at;
            port.send(QVariant::fromValue(batch));
            if (batch.failed) break;
            // A cut that arrives here later meets these pieces.
            for (const ParagraphRow& row : batch.rows) cutting.joins.add(LineCutPoint::startOf(row));
            if (cutting.joins.contains(at)) break;
        }
        cutting.passed.append({start, at.from});
    }
    port.send(QVariant::fromValue(ParagraphCutBatch{-1, 0, {}, {}, {}, false}));  // the run is over
    return true;
}

}  // namespace app
