#pragma once
// Prepares one agreement text for the viewer on a worker thread ("agreement text"): sanitized,
// bounded and built (PolicyHtml::prepared). Only one such worker runs at a time in the program: a
// text handed over while another is prepared waits for it. Deleting the preparation, or cancel(),
// asks its worker to stop at its next check and drops its result; one still waiting never starts.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>

#include "components/policy/policy_html.h"
#include "utils/worker_thread.h"

namespace app {

class PolicyPreparation : public QObject {
public:
    // The thread's name, as the system lists it.
    static constexpr auto kThreadName = "agreement text";
    // The program's end waits for the worker until it stops: it builds a text document with the
    // fonts that the process's exit destroys, and stops at its next check once asked, which a
    // worker short of a core may take many seconds to reach (one document's parse has no check).
    static constexpr int kEndWaitMs = WorkerThread::kWaitUntilEnded;

    // `done` runs on the event loop with the result, unless cancelled first.
    PolicyPreparation(QString html, std::function<void(PolicyHtml::Prepared)> done, QObject* parent);
    ~PolicyPreparation() override;
    void cancel();

private:
    static void startNext();

    QString html_;
    std::function<void(PolicyHtml::Prepared)> done_;
    QPointer<QThread> worker_;
    bool cancelled_ = false;
};

}  // namespace app
