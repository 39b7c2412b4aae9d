/*
 * Chains the steps through their futures: runFrom starts one step, and its continuation starts the
 * next, so the steps run in the order they were added. `this` is captured, so the sequence must
 * outlive the steps' futures.
 */
#include "startup_sequence.h"

#include <QPromise>
#include <exception>

namespace app {

void StartupSequence::addAsync(QString name, AsyncStep step) { steps_.push_back({std::move(name), std::move(step)}); }

void StartupSequence::add(QString name, SyncStep step) {
    addAsync(std::move(name), [step = std::move(step)] {
        // The future is already finished when returned, so the next step follows without waiting.
        QPromise<Failure> promise;
        promise.start();
        promise.addResult(step());
        promise.finish();
        return promise.future();
    });
}

void StartupSequence::run(std::function<void(Failure)> done) {
    done_ = std::move(done);
    // Cleared so that a second run lists only its own steps.
    executed_.clear();
    runFrom(0);
}

void StartupSequence::runFrom(size_t index) {
    if (index >= steps_.size()) {
        done_(std::nullopt);
        return;
    }
    const Step& step = steps_[index];
    // Recorded before the step runs, so a failing step is the last name in executed().
    executed_ << step.name;
    QFuture<Failure> future;
    try {
        future = step.run();
    } catch (const std::exception& e) {
        // A step that throws ends the sequence like a reported failure; later steps never start.
        done_(step.name + ": " + QString::fromUtf8(e.what()));
        return;
    }
    QString name = step.name;
    future
        .then(QtFuture::Launch::Sync,
              [this, index, name](Failure failure) {
                  if (failure)
                      done_(name + ": " + *failure);
                  else
                      runFrom(index + 1);
              })
        .onFailed([this, name](const std::exception& e) { done_(name + ": " + QString::fromUtf8(e.what())); })
        .onCanceled([this, name] { done_(name + ": cancelled"); });
}

}  // namespace app
