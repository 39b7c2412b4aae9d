#pragma once
// The live PCM stream to the selected recorder during a recording. The event loop opens the port,
// checks the file status and sends the start command; captured PCM is cut into chunks of at
// most 2,560 bytes that wait in a bounded queue, and a PcmSendWorker sends them one at a time
// (with the pause and resume commands in order with the audio: a pause hands over what is
// queued before its command, and audio handed in while paused waits for the resume); at the end
// the rest is handed over, the worker is shut down within a deadline, and the end (or exit)
// command is sent and the port closed. One instance per recording screen, used once. Event loop only.
#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/project_info.h"
#include "models/usb/device_info.h"

namespace app {

class PcmSendWorker;

class UsbTransferPcmService : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunkSize = 2560;
    static constexpr int kMaxQueuedChunks = 512;

    struct Timing {
        int chunkTimeoutMs = 100;
        int shutdownDeadlineMs = 10000;  // the worker's confirmation of its shutdown
    };
    struct Counters {
        int packets = 0, lostPackets = 0, totalChunks = 0, droppedChunks = 0;
        double droppedBytes = 0;
        int queueHighWater = 0;
    };

    explicit UsbTransferPcmService(QObject* parent = nullptr);
    ~UsbTransferPcmService() override;

    // Starts the stream; true when PCM may now be sent. `onExist` runs when the recorder is
    // recording by itself.
    QFuture<bool> init(const ProjectInfo& project, std::function<void()> onExist = {});
    void send(const QByteArray& pcm);
    void pause();
    void resume();
    // Ends the stream; true when the recorder accepted the end command. The project is marked 2
    // only then and only when no audio was lost, else -1.
    QFuture<bool> end();
    // Abandons the stream; true when the recorder accepted the exit command. No state written.
    QFuture<bool> exit();
    // Stops the stream without a word to the recorder (it is gone, or no longer the one the
    // recording is for): nothing more is sent, the worker stops and the port is closed. A
    // running stream's project is marked -1.
    QFuture<void> abandon();

    bool isRunning() const { return running_; }
    // The recorder's port, once init has taken the selected recorder.
    const QString& devicePath() const { return path_; }
    const Counters& counters() const { return counters_; }
    void setTiming(Timing timing) { timing_ = timing; }

private:
    struct Command {
        std::optional<nlohmann::ordered_json> answer;
        QString failure;
    };
    bool judgeStatusSync(int* errCode);
    QFuture<bool> judgeStatus();
    Command send72028(int ctrl, const QString& tag);
    bool deviceHandshake();
    bool sendCtrl(int ctrl);
    void closeDevice();
    void startWorker();
    QFuture<void> shutdown();
    void loopSend();
    void handOver(const QByteArray& chunk);
    void enqueueCut(QByteArray bytes, bool limited);
    void onWorkerMessage(const QVariantMap& message);
    void writeProgress(int state);
    void printSummary();

    DeviceInfoPtr device_;
    QString path_;
    int64_t projectId_ = 0;
    QString safeName_;
    QString recorderTime_;
    std::function<void()> onExist_;
    Timing timing_;

    std::deque<QByteArray> ringBuffer_;
    QByteArray cacheBuffer_;
    bool running_ = false, paused_ = false, sending_ = false;
    int withWorker_ = 0;  // chunks handed to the worker whose results have not come back
    bool used_ = false;
    bool portOpened_ = false;
    bool closing_ = false;  // end, exit or abandon was called: a start still under way is refused
    bool shutdownTimedOut_ = false;
    Counters counters_;
    std::optional<std::chrono::steady_clock::time_point> start_, end_;

    QPointer<QThread> thread_;
    QPointer<PcmSendWorker> worker_;
    std::function<void()> shutdownDone_;

signals:
    void workerTask(const QVariantMap& task);
};

}  // namespace app
