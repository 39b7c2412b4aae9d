#include "policy_preparation.h"

#include <deque>
#include <memory>

#include "utils/worker_thread.h"

namespace app {

namespace {
// Preparations waiting for the worker, in the order they were asked for.
std::deque<QPointer<PolicyPreparation>>& waiting() {
    static std::deque<QPointer<PolicyPreparation>> queue;
    return queue;
}
bool workerBusy = false;
}  // namespace

PolicyPreparation::PolicyPreparation(QString html, std::function<void(PolicyHtml::Prepared)> done, QObject* parent)
    : QObject(parent), html_(std::move(html)), done_(std::move(done)) {
    waiting().push_back(this);
    startNext();
}

PolicyPreparation::~PolicyPreparation() { cancel(); }

void PolicyPreparation::cancel() {
    cancelled_ = true;
    WorkerThread::stop(worker_);
}

void PolicyPreparation::startNext() {
    while (!workerBusy && !waiting().empty()) {
        const QPointer<PolicyPreparation> next = waiting().front();
        waiting().pop_front();
        if (!next || next->cancelled_) continue;
        workerBusy = true;
        // Written by the worker before it ends, read on the event loop after it has ended.
        auto result = std::make_shared<PolicyHtml::Prepared>();
        auto worker = std::make_shared<QPointer<QThread>>();
        *worker = WorkerThread::start(
            QString::fromLatin1(kThreadName),
            [html = std::move(next->html_), result] {
                *result = PolicyHtml::prepared(html, [] { return WorkerThread::stopRequested(); });
            },
            [next, result, worker] {
                // The next one starts once this thread has wound up, so two never run at once.
                if (*worker) (*worker)->wait();
                workerBusy = false;
                if (next && !next->cancelled_ && !result->stopped) {
                    const auto done = std::move(next->done_);  // it may delete the preparation
                    done(std::move(*result));
                }
                startNext();
            },
            kEndWaitMs);
        next->worker_ = *worker;
        return;
    }
}

}  // namespace app
