#pragma once
// The copy of a project's WAV audio to the recorder. One copy runs at a time (the send-to-
// recorder queue starts them one after the other); its serial work runs on an IsolatedTransfer
// worker, while the event loop applies the worker's messages in order: log lines, transfer
// state, percent and speed (column updates), the toast and the name-clash question. Messages of
// a copy that is no longer current are dropped. Event loop only.
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <memory>
#include <stdexcept>

#include "isolated_transfer.h"
#include "models/project_info.h"

namespace app {

class ReceivePort;

// A copy ended by an abort ("projectId:<id> transfer aborted") or by a worker failure.
class TransferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a running copy is; shared by the service and the abort handles bound to it.
struct CopyRun {
    int64_t projectId = 0;
    QString path;  // the recorder port the copy uses
    QPointer<QThread> worker;
    QPointer<ReceivePort> port;
    std::function<void(int)> complete;
    std::function<void(const QString&)> fail;
    bool finished = false;
    bool aborted = false;
    // Started with the copy's worker; finished once the copy's worker has ended and the port it opened is closed.
    std::shared_ptr<QPromise<void>> workerEnded = std::make_shared<QPromise<void>>();
};

class UsbTransferFileAbortController {
public:
    // Stops the bound copy: the worker stops at its next step, the copy's own port is closed
    // once it has, the project keeps 2 when it was stored as 2 (else -1) with percent and speed
    // 0, and send fails with the abort text. Completes once the worker has ended and its port
    // is closed, so whoever waits for it (a live stream about to open the same recorder) never
    // shares the port with the stopping copy. A handle with no copy bound yet is marked
    // cancelled: the copy it is handed to fails with the abort text before its worker starts.
    QFuture<void> abort();
    bool isBound() const { return bool(run_); }
    bool isCancelled() const { return cancelled_; }

private:
    friend class UsbTransferFileService;
    // False when the handle already serves a copy.
    bool bind(std::shared_ptr<CopyRun> run);
    std::shared_ptr<CopyRun> run_;
    bool cancelled_ = false;
};

class UsbTransferFileService : public QObject {
    Q_OBJECT
public:
    static UsbTransferFileService& instance();

    // Result codes of send.
    static constexpr int kDone = 0;
    static constexpr int kNoWavFile = 10000;
    static constexpr int kStopped = 20000;

    // Copies the project's mono WAV audio to the selected recorder.
    QFuture<int> send(const ProjectInfo& project, std::shared_ptr<UsbTransferFileAbortController> handle);

    bool isTransferring() const { return !handles_.isEmpty(); }
    void setTimingForTest(TransferTiming timing) { timing_ = timing; }

signals:
    // A copy ended (result, failure or abort); tests and benchmarks wait on it.
    void copyEnded(qint64 projectId);

private:
    UsbTransferFileService();
    void handleMessage(const std::shared_ptr<CopyRun>& run, const QVariant& message);
    void onDeviceListChanged();
    void startWorker(const ProjectInfo& project, const QString& path, const QString& wavPath,
                     const std::shared_ptr<CopyRun>& run);

    // Runs `start` once no copy worker is left on the path (at once when none is).
    void startWhenPathFree(const QString& path, std::function<void()> start);

    QList<std::shared_ptr<UsbTransferFileAbortController>> handles_;
    QHash<QString, int> workersOnPath_;
    QHash<QString, QList<std::function<void()>>> waitingForPath_;
    TransferTiming timing_;
};

}  // namespace app
