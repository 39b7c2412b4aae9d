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

ParagraphCutRunner::~ParagraphCutRunner() {
    if (ownerGone_) *ownerGone_ = true;  // before the stop, which the run may see at once
    stop();
}

void ParagraphCutRunner::stop() {
    port_.reset();  // what the run still sends is dropped
    WorkerThread::stop(thread_);
    thread_ = nullptr;
}

void ParagraphCutRunner::start(QList<ParagraphCutJob> jobs, const TextLayoutSpec& spec, int pieceLength) {
    stop();
    if (jobs.isEmpty()) return;
    ownerGone_ = std::make_shared<std::atomic<bool>>(false);
    port_ = std::make_unique<ReceivePort>(
        [this](const QVariant& message) { deliver_(message.value<ParagraphCutBatch>()); });
    const SendPort port = port_->sendPort();
    thread_ = WorkerThread::start(
        QStringLiteral("paragraph cut"),
        [jobs = std::move(jobs), spec, pieceLength, port, ownerGone = ownerGone_]() mutable {
            if (cut(std::exchange(jobs, {}), spec, pieceLength, port, *ownerGone) || !*ownerGone) return;
            // Stopped as its screen went: the trim the screen asked for ran before this run let go
            // of its paragraphs and layouts.
            HeapRelease::releaseNow();
        },
        {}, kEndWaitMs);
}

bool ParagraphCutRunner::cut(QList<ParagraphCutJob> jobs, const TextLayoutSpec& spec, int pieceLength,
                             const SendPort& port, const std::atomic<bool>& ownerGone) {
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
            // A run whose screen goes stops between two pieces: a batch of them takes a while on a
            // busy core, longer than the program's end waits. One replaced ends its batch.
            batch.failed = !ParagraphLineCutter::cut(job.text, job.paragraph, spec, at, pieceLength, kBatchPieces,
                                                     batch.rows, &cutting.joins, &ownerGone);
            if (WorkerThread::stopRequested()) return false;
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
