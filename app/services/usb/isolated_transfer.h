#pragma once
// The copy's worker: every serial call of one copy of a project's WAV audio to the recorder
// (open, file status, name-clash question, handshake, audio frames, end, close). It gets its
// parameters as values and reports through a SendPort with the messages below; it touches no
// library state. Runs on a worker thread; a stop request ends it at its next step boundary,
// after which it sends nothing more.
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "utils/message_port.h"

namespace app {

// The kinds of worker messages ("type"), in this order.
enum class IsolateMessageType {
    logInfo,
    logWarning,
    logError,
    updateProject,
    showToast,
    showDialog,
    result,
    updateProgressPercent,
    updateSpeedBps
};

struct IsolateTransferParams {
    SendPort replyPort;
    QString devicePath;
    int64_t projectId = 0;
    QString fileName;
    int64_t storedTransferProgress = 0;
    QString recorderTime;  // the project's creation time, local ISO-8601
    QString filePath;      // the mono WAV file
};

// Waits and limits of a copy; tests shorten them.
struct TransferTiming {
    int delayedRetryMs = 100;  // status 10000, empty or unreadable answers, errors
    int progressIntervalMs = 500;
    int maxRetries = 3;             // a chunk is tried at most maxRetries + 1 times
    int maxFailedChunksInARow = 8;  // then the rest is not sent, the copy ends and fails
};

class IsolatedTransfer {
public:
    static constexpr int kChunkSize = 2560;
    static constexpr int kWavHeaderSize = 44;

    IsolatedTransfer(IsolateTransferParams params, TransferTiming timing);
    ~IsolatedTransfer() { flush(); }
    IsolatedTransfer(const IsolatedTransfer&) = delete;
    IsolatedTransfer& operator=(const IsolatedTransfer&) = delete;
    // The run: its result code (0, or 20000 when the open, the status check, the question or the
    // handshake stopped it). Throws only when stopped (IsolatedTransfer::Stopped).
    int execute();

    struct Stopped {};

    // The worker's entry: runs execute and sends the `result` message.
    static void entry(IsolateTransferParams params, TransferTiming timing);

private:
    struct Command {
        std::optional<nlohmann::ordered_json> answer;
        QString failure;  // non-empty: the exchange failed ("... break process")
    };
    void openDevice();
    void closeDevice();
    bool judgeStatus();
    Command send72028(int ctrl, const QString& tag);
    bool handshake();
    bool end();
    void sendChunk(const QByteArray& chunk);
    bool sendWithRetry(const QByteArray& chunk);  // true when acknowledged
    void reportProgress();
    void printSummary();

    // Messages of the data frames are collected and handed over just before a frame's exchange
    // once kBatchWindow has passed since the last hand-over (one wake of the event loop for many
    // frames instead of one per line or frame); every other message, and a collection in
    // waiting, goes at once. In order either way.
    static constexpr std::chrono::milliseconds kBatchWindow{50};
    void message(IsolateMessageType type, QVariantMap fields = {});
    void flush();
    void flushIfDue();
    void info(const QString& text);
    void warning(const QString& text);
    void error(const QString& text);
    void updateProject(int transferProgress);
    void checkStop() const;
    void waitMs(int ms);
    int64_t elapsedMs() const;

    IsolateTransferParams p_;
    TransferTiming timing_;
    QString safeName_;
    std::optional<int> keepOldFile_;
    int packets_ = 0;
    int lostPackets_ = 0;
    int givenUpPackets_ = 0;
    int failedInARow_ = 0;
    bool gaveUp_ = false;  // too many chunks failed in a row: no more are sent
    int64_t bytesHanded_ = 0;
    std::chrono::steady_clock::time_point start_;  // when the data started
    std::optional<std::chrono::steady_clock::time_point> end_;
    std::optional<int64_t> lastReportMs_;
    bool opened_ = false;
    bool batching_ = false;  // while the data frames are sent
    QVariantList pending_;
    std::chrono::steady_clock::time_point lastFlush_;
};

}  // namespace app
