#pragma once
// The cloud transcription queue: every 5 s (and once at start) a run takes the signed-in user's
// pending tasks one at a time, in queue order, each with up to three attempts (waits of 2 s and
// 4 s between them). A task ends "completed" (and is removed) or "failed" (and stays). Nothing
// runs while nobody is signed in; a task whose user signs out between attempts goes back to
// "pending". Tasks that a crash left "processing" are pending again at start.
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "models/trans_task.h"
#include "trans_service.h"

namespace app {

class TransTaskManager : public QObject {
    Q_OBJECT
public:
    struct Timing {
        int pollIntervalMs = 5000;
        QList<int> retryWaitsMs{2000, 4000};  // after the first and the second failed attempt
        TransService::Polling result;
    };
    static constexpr int kMaxAttempts = 3;

    // The process's queue.
    static TransTaskManager& instance();
    // Starts the process's queue; does not wait for its first run.
    static void init();

    explicit TransTaskManager(QObject* parent = nullptr);
    void setTiming(const Timing& timing);

    bool isProcessing() const { return isProcessing_; }
    bool isInitialized() const { return isInitialized_; }
    TransService& transService() { return transService_; }

    // The first call only: reset tasks left "processing", start the poll and one run at once.
    void _initialize();
    void _startPolling();
    // One run; returns at once while another is under way or nobody is signed in.
    void _processQueue();

signals:
    // The task being worked on, as it starts and as it ends (the taskStream).
    void taskPublished(const app::TransTask& task);
    // An attempt that ended with an error.
    void taskError(const app::TransTask& task, const QString& error);
    void runFinished();

private:
    QFuture<ApiResult<bool>> _executeTask(const TransTask& task);
    static QString signedInUser();
    void nextTask();
    void runAttempt(TransTask task, int attempt);
    void attemptEnded(TransTask task, int attempt, const ApiResult<bool>& result);
    void endRun(const QString& error = QString());

    bool isProcessing_ = false;
    bool isInitialized_ = false;
    bool waitingForLogin_ = false;
    QString runUser_;
    Timing timing_;
    QTimer* pollTimer_ = nullptr;
    TransService transService_;
};

}  // namespace app
