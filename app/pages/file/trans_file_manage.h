#pragma once
// The send-to-recorder queue: copies of project audio to the selected recorder, one after the
// other, first in first out. The project list adds a task per request; a task re-reads its
// project when its turn comes and hands it to FileLogic::transfer2ZX8. Recording screens that
// stream live audio, the session checker, the logout and the list's delete and rename stop the
// copies through abortAllTasks / abortTaskByProjectId. Event loop only.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

#include "pages/file/file_logic.h"

namespace app {

class UsbTransferFileAbortController;

class TransferFileTask {
public:
    TransferFileTask(int64_t projectId, std::shared_ptr<UsbTransferFileAbortController> abortController,
                     QPointer<FileLogic> fileLogic);

    const int64_t projectId;
    const std::shared_ptr<UsbTransferFileAbortController> abortController;
    const QPointer<FileLogic> fileLogic;
    bool isTransfering = false;

    // Runs the copy; fails when the copy fails or is aborted. A project deleted while the task
    // waited ends the task silently.
    QFuture<void> execute();
    // Stops the copy. The copy closes its own port when its worker has stopped; the selected
    // recorder's port, which a live stream may be using, is left alone.
    QFuture<void> abort();
};

class TransferFileManage : public QObject {
    Q_OBJECT
public:
    static TransferFileManage& instance();

    // Queues the task unless its project has one queued already (logged, nothing changes);
    // starts the run loop when idle. On return a started task is already transferring.
    void add(std::shared_ptr<TransferFileTask> task);
    std::shared_ptr<TransferFileTask> findTaskByProjectId(int64_t projectId) const;
    bool isTaskTransfering(int64_t projectId) const;
    QFuture<void> abortTaskByProjectId(int64_t projectId);
    // Empties the queue and stops the running copy; the waiting tasks are dropped.
    QFuture<void> abortAllTasks();

    bool isRunning() const { return isRunning_; }
    int queuedCount() const { return int(transferQueue_.size()); }

    // The session checker's expiry and the logout stop the copies (made once at start-up).
    static void stopOnSessionEnd();

    // What the project list needs of the queue, for the given list controller.
    static std::shared_ptr<FileTransferQueue> forList(FileLogic* logic);

signals:
    // The run loop has gone idle (tests wait on it).
    void idle();

private:
    TransferFileManage() = default;
    void startExecution();
    void runNext(quint64 generation);
    void resetRunning();

    std::deque<std::shared_ptr<TransferFileTask>> transferQueue_;
    bool isRunning_ = false;
    // Each run loop has its own generation: a loop that an abort left behind, resuming after its
    // copy has unwound, stops there and never runs a task of the loop that followed it.
    quint64 generation_ = 0;
};

}  // namespace app
