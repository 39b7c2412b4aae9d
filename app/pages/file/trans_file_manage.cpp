/*
 * Runs the send-to-recorder queue as a process-wide singleton. add appends a task and starts a run
 * loop when idle. runNext executes the front task, then removes it and recurses through the task's
 * continuation. The running task stays at the front of the queue while it copies, so lookups by
 * project id and duplicate checks see it. Aborts remove tasks and call resetRunning, and a
 * generation counter stops a superseded loop from continuing. ListQueue gives the list controller
 * this behaviour through the FileTransferQueue interface.
 */
#include "pages/file/trans_file_manage.h"

#include <algorithm>

#include "services/session_checker.h"
#include "services/usb/usb_transfer_file_service.h"
#include "store/device_state.h"
#include "utils/database_util.h"
#include "utils/log_util.h"

namespace app {
namespace {

const QString kTransFileManageTag = QStringLiteral("TransferFileManage");

// An already-finished, successful future, used wherever there is nothing to wait for.
QFuture<void> manageDone() { return QtFuture::makeReadyFuture(); }

// Returns the failure's message, or an empty string on success. waitForFinished rethrows an
// exception stored in the future, and a copy is made because that call is not const.
QString errorText(const QFuture<void>& future) {
    try {
        QFuture<void>(future).waitForFinished();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return {};
}

// The list's view of the queue: its copies run through the given list controller.
class ListQueue : public FileTransferQueue {
public:
    explicit ListQueue(FileLogic* logic) : logic_(logic) {}
    bool isRunning() const override { return TransferFileManage::instance().isRunning(); }
    bool isTaskTransfering(int64_t projectId) const override {
        return TransferFileManage::instance().isTaskTransfering(projectId);
    }
    QFuture<void> abortTaskByProjectId(int64_t projectId) override {
        return TransferFileManage::instance().abortTaskByProjectId(projectId);
    }
    void add(int64_t projectId) override {
        TransferFileManage::instance().add(
            std::make_shared<TransferFileTask>(projectId, std::make_shared<UsbTransferFileAbortController>(), logic_));
    }

private:
    // Becomes null if the controller is destroyed. execute then ends the task without copying.
    QPointer<FileLogic> logic_;
};

}  // namespace

TransferFileTask::TransferFileTask(int64_t projectId, std::shared_ptr<UsbTransferFileAbortController> abortController,
                                   QPointer<FileLogic> fileLogic)
    : projectId(projectId), abortController(std::move(abortController)), fileLogic(std::move(fileLogic)) {}

QFuture<void> TransferFileTask::execute() {
    // Set before the database lookup so an abort during execution treats the task as running.
    // Every early return clears it again.
    isTransfering = true;
    std::optional<ProjectInfo> project;
    try {
        project = DatabaseUtil::findProjectById(projectId);
    } catch (const std::exception& e) {
        isTransfering = false;
        // A lookup failure becomes a failed future carrying TransferError, which runNext logs.
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(TransferError(e.what())));
    }
    if (!project || !fileLogic) {
        isTransfering = false;
        return manageDone();
    }
    // The task may be gone from the queue when the copy ends: the continuation keeps it alive.
    return fileLogic->transfer2ZX8(*project, abortController)
        .then(&TransferFileManage::instance(), [this](QFuture<void> copy) {
            // Cleared before rethrowing, so a failed or aborted copy is no longer reported as
            // transferring.
            isTransfering = false;
            copy.waitForFinished();  // passes a failure on
        });
}

QFuture<void> TransferFileTask::abort() {
    // With no abort controller, the abort completes at once.
    QFuture<void> aborted = abortController ? abortController->abort() : manageDone();
    return aborted.then(&TransferFileManage::instance(), [] {
        // After the abort, an error is logged if no recorder is selected.
        if (!DeviceState::shared().selectedDevice())
            LogUtil::error(kTransFileManageTag, QStringLiteral("close error."));
    });
}

TransferFileManage& TransferFileManage::instance() {
    // Deliberately never deleted, so continuations bound to it stay valid for the process.
    static TransferFileManage* manage = new TransferFileManage();  // lives for the process
    return *manage;
}

void TransferFileManage::stopOnSessionEnd() {
    // Registers the abort of every task with the session checker. It must be called once at
    // start-up for session end to stop copies.
    SessionChecker::instance().setAbortTransfers([] { instance().abortAllTasks(); });
}

std::shared_ptr<FileTransferQueue> TransferFileManage::forList(FileLogic* logic) {
    return std::make_shared<ListQueue>(logic);
}

void TransferFileManage::add(std::shared_ptr<TransferFileTask> task) {
    if (!task) return;
    // Duplicates are detected by project id across the whole queue, including the running front
    // task.
    if (findTaskByProjectId(task->projectId)) {
        LogUtil::error(kTransFileManageTag,
                       QStringLiteral("Task with projectId %1 already exists in the queue.").arg(task->projectId));
        return;
    }
    transferQueue_.push_back(std::move(task));
    // While a loop is running, the new task just waits its turn.
    if (!isRunning_) startExecution();
}

std::shared_ptr<TransferFileTask> TransferFileManage::findTaskByProjectId(int64_t projectId) const {
    auto it = std::find_if(transferQueue_.begin(), transferQueue_.end(),
                           [projectId](const auto& task) { return task->projectId == projectId; });
    return it == transferQueue_.end() ? nullptr : *it;
}

bool TransferFileManage::isTaskTransfering(int64_t projectId) const {
    std::shared_ptr<TransferFileTask> task = findTaskByProjectId(projectId);
    return task && task->isTransfering;
}

QFuture<void> TransferFileManage::abortTaskByProjectId(int64_t projectId) {
    std::shared_ptr<TransferFileTask> task = findTaskByProjectId(projectId);
    // An unknown project id gives a finished future and changes nothing.
    if (!task) return manageDone();
    // A task that is only waiting is removed without an abort. A running one is removed only after
    // its abort has finished.
    QFuture<void> aborted = task->isTransfering ? task->abort() : manageDone();
    return aborted.then(this, [this, task] {
        std::erase(transferQueue_, task);
        resetRunning();
    });
}

QFuture<void> TransferFileManage::abortAllTasks() {
    if (transferQueue_.empty()) return manageDone();
    // Only the front task can be transferring, because tasks run in order from the front.
    std::shared_ptr<TransferFileTask> head = transferQueue_.front();
    transferQueue_.clear();
    // The loop goes idle before the abort ends. A later add then starts a new generation, and the
    // old loop's continuation stops at the generation check.
    resetRunning();
    return head->isTransfering ? head->abort() : manageDone();
}

void TransferFileManage::resetRunning() {
    // Goes idle only from running with an empty queue, so idle is emitted once per run.
    if (!transferQueue_.empty() || !isRunning_) return;
    isRunning_ = false;
    emit idle();
}

void TransferFileManage::startExecution() {
    isRunning_ = true;
    runNext(++generation_);
}

void TransferFileManage::runNext(quint64 generation) {
    if (generation != generation_) return;  // a newer loop owns the queue
    if (transferQueue_.empty()) return resetRunning();
    std::shared_ptr<TransferFileTask> task = transferQueue_.front();
    // The continuation captures task, keeping the task alive until its result is handled even
    // after the queue dropped it.
    task->execute().then(this, [this, task, generation](QFuture<void> run) {
        const QString error = errorText(run);
        if (!error.isEmpty())
            LogUtil::error(kTransFileManageTag,
                           QStringLiteral("Error: %1\nStackTrace: TransferFileTask.execute projectId:%2")
                               .arg(error)
                               .arg(task->projectId));
        std::erase(transferQueue_, task);  // nothing when an abort removed it already
        // Continues with the same generation. If an abort already emptied the queue, this call
        // just confirms idle.
        runNext(generation);
    });
}

}  // namespace app
