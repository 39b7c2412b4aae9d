/*
 * Drives the queue as a chain of calls. _processQueue starts a run for the signed-in user;
 * nextTask takes the next task and marks it processing; runAttempt checks the user and runs
 * TransService. attemptEnded either retries after a wait or records the final status and moves to
 * the next task. isProcessing_ stays true from _processQueue until endRun, so timer ticks during a
 * run return at once. taskPublished fires when a task starts, after each attempt that returns a
 * value, and when the task ends.
 */
#include "trans_task_manager.h"

#include "store/user_info.h"
#include "utils/database_util.h"
#include "utils/log_util.h"

namespace app {
namespace {
const QString kTransTaskManagerTag = QStringLiteral("transTaskManager");
}

TransTaskManager& TransTaskManager::instance() {
    static TransTaskManager* manager = new TransTaskManager;  // lives for the process
    return *manager;
}

void TransTaskManager::init() { instance()._initialize(); }

TransTaskManager::TransTaskManager(QObject* parent) : QObject(parent), transService_(this) {}

void TransTaskManager::setTiming(const Timing& timing) {
    timing_ = timing;
    transService_.setPolling(timing.result);
    // The timer exists only after _startPolling; before that, the new interval is applied when the
    // timer is created.
    if (pollTimer_) pollTimer_->setInterval(timing_.pollIntervalMs);
}

void TransTaskManager::_initialize() {
    if (isInitialized_) return;
    isInitialized_ = true;
    try {
        // Before the first run, tasks still marked processing are put back to pending. A failure
        // here is logged and the queue starts anyway.
        const int64_t reset = DatabaseUtil::resetProcessingTransTasks();
        if (reset > 0)
            LogUtil::warning(kTransTaskManagerTag,
                             QStringLiteral("%1 interrupted task(s) are pending again").arg(reset));
    } catch (const std::exception& e) {
        LogUtil::error(kTransTaskManagerTag, "reset of interrupted tasks failed: " + QString::fromUtf8(e.what()));
    }
    _startPolling();
    _processQueue();
}

void TransTaskManager::_startPolling() {
    // Replaces any earlier timer, so a second call does not leave two timers driving
    // _processQueue.
    delete pollTimer_;
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(timing_.pollIntervalMs);
    connect(pollTimer_, &QTimer::timeout, this, &TransTaskManager::_processQueue);
    pollTimer_->start();
}

QString TransTaskManager::signedInUser() {
    const UserInfo& user = UserInfo::instance();
    // A user counts as signed in only with a non-empty session and a user id. An empty id returns
    // "", which _processQueue treats as nobody.
    if (!user.session || user.session->isEmpty() || !user.userId) return QString();
    return *user.userId;
}

void TransTaskManager::_processQueue() {
    if (isProcessing_) return;
    const QString user = signedInUser();
    // Without a login every request would fail and burn the tasks' attempts: wait for one.
    if (user.isEmpty()) {
        // Logged once per waiting stretch; the flag clears when a run starts.
        if (!waitingForLogin_) LogUtil::info(kTransTaskManagerTag, "nobody is signed in: the queue waits");
        waitingForLogin_ = true;
        return;
    }
    waitingForLogin_ = false;
    isProcessing_ = true;
    // The run is bound to this user; runAttempt compares against it before every attempt.
    runUser_ = user;
    nextTask();
}

void TransTaskManager::endRun(const QString& error) {
    if (!error.isEmpty()) LogUtil::error(kTransTaskManagerTag, "queue run ended: " + error);
    isProcessing_ = false;
    emit runFinished();
}

void TransTaskManager::nextTask() {
    std::optional<TransTask> task;
    try {
        task = DatabaseUtil::getNextTransTask(runUser_);
        // An empty queue ends the run normally. A database error ends it with the message logged.
        if (!task) return endRun();
        DatabaseUtil::updateTransTaskStatus(task->id, QStringLiteral("processing"));
    } catch (const std::exception& e) {
        return endRun(QString::fromUtf8(e.what()));
    }
    // The local copy is brought in line with the stored status before it is published.
    task->status = QStringLiteral("processing");
    emit taskPublished(*task);
    runAttempt(*task, 1);
}

QFuture<ApiResult<bool>> TransTaskManager::_executeTask(const TransTask& task) {
    // The continuation emits on this object's thread and passes the result on unchanged to
    // runAttempt's continuation.
    return transService_.execute(task).then(this, [this, task](const ApiResult<bool>& result) {
        if (result.ok())
            emit taskPublished(task);
        else
            emit taskError(task, result.error);
        return result;
    });
}

void TransTaskManager::runAttempt(TransTask task, int attempt) {
    // The user signed out (or another signed in) since the task was taken: it waits for its user.
    if (signedInUser() != runUser_) {
        try {
            DatabaseUtil::updateTransTaskStatus(task.id, QStringLiteral("pending"));
        } catch (const std::exception& e) {
            return endRun(QString::fromUtf8(e.what()));
        }
        LogUtil::info(kTransTaskManagerTag, QStringLiteral("task %1 waits for its user to sign in again").arg(task.id));
        // The run ends here rather than taking the next task, because that task would belong to
        // the same user.
        return endRun();
    }
    _executeTask(task).then(
        this, [this, task, attempt](const ApiResult<bool>& result) { attemptEnded(task, attempt, result); });
}

void TransTaskManager::attemptEnded(TransTask task, int attempt, const ApiResult<bool>& result) {
    // Only a true value counts as done; both false and an error value are failed attempts, but
    // only errors are logged here.
    const bool done = result.ok() && *result.value;
    if (!done) {
        if (!result.ok())
            LogUtil::warning(kTransTaskManagerTag,
                             QStringLiteral("task %1 attempt %2: %3").arg(task.id).arg(attempt).arg(result.error));
        if (attempt < kMaxAttempts) {
            // Example: with waits {2000, 4000}, attempt 1 waits 2000 ms and attempt 2 waits 4000
            // ms. An index past the list falls back to the first wait, and an empty list gives 0.
            // After attempt 3, the task falls through and is recorded failed.
            const int wait = timing_.retryWaitsMs.value(attempt - 1, timing_.retryWaitsMs.value(0, 0));
            QTimer::singleShot(wait, this, [this, task, attempt] { runAttempt(task, attempt + 1); });
            return;
        }
    }
    try {
        if (done) {
            DatabaseUtil::updateTransTaskStatus(task.id, QStringLiteral("completed"));
            // A completed task is marked and then removed; a failed one stays with status
            // "failed".
            DatabaseUtil::removeTransTask(task.id);
            task.status = QStringLiteral("completed");
        } else {
            DatabaseUtil::updateTransTaskStatus(task.id, QStringLiteral("failed"));
            task.status = QStringLiteral("failed");
        }
    } catch (const std::exception& e) {
        // A database error here ends the run without publishing the task's end.
        return endRun(QString::fromUtf8(e.what()));
    }
    emit taskPublished(task);
    // The next task starts at once without waiting for the timer. The run ends only when no task
    // is left, the user has changed, or a database call throws.
    nextTask();
}

}  // namespace app
