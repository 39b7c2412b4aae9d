#pragma once
// The live stream's send worker: lives on its own thread and handles the tasks it is given over
// a queued signal one at a time, in order: audio chunks (one audio frame each, up to three
// attempts), pause and resume commands, and "shutdown". Everything it reports goes back as a
// message: one result per chunk, log records, and "shutdown complete".
#include <QObject>
#include <QVariantMap>

namespace app {

class PcmSendWorker : public QObject {
    Q_OBJECT
public:
    explicit PcmSendWorker(int chunkTimeoutMs) : chunkTimeoutMs_(chunkTimeoutMs) {}

    // Tasks.
    static QVariantMap sendTask(const QString& path, const QByteArray& chunk);
    static QVariantMap ctrlTask(const QString& path, int ctrl, const QString& fileName, const QString& recorderTime);
    static QVariantMap shutdownTask();

public slots:
    void handle(const QVariantMap& task);

signals:
    void message(const QVariantMap& message);

private:
    void sendChunk(const QVariantMap& task);
    void sendCtrl(const QVariantMap& task);
    void log(int type, const QString& text);
    int chunkTimeoutMs_;
};

}  // namespace app
