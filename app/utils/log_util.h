#pragma once
// The library's levelled log. With the switch in flag.json on, lines are buffered and written
// once a second to logs/desktop_<date>.log; with it off they are formatted and dropped.
// Used on the event loop only; workers send log records over their ports instead.
#include <QDate>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <vector>

#include "message_port.h"

namespace app {

enum class LogLevel { Info, Warning, Error };

// Turns one entry into its line, stamped with the time it is printed. Dates are written from their
// numbers: a pattern would need Qt's calendar registry, which is gone when the logger's last flush
// runs at the end of the process.
class CustomLogPrinter {
public:
    static QString format(const QDateTime& time, LogLevel level, const QString& tag, const QString& message);
    static const char* levelName(LogLevel level);
    // "yyyy-MM-dd"
    static QString dayText(const QDate& date);
};

// The file output: buffered lines, flushed every second to the day's file.
class FileLogOutputBuffered : public QObject {
    Q_OBJECT
public:
    // Lines kept while the disk refuses writes; the oldest go first beyond this.
    static constexpr int kMaxBufferedLines = 20000;

    explicit FileLogOutputBuffered(const QString& folder, QObject* parent = nullptr);
    ~FileLogOutputBuffered() override;
    void output(const QString& line);
    void flush();
    void dispose();
    int bufferedLines() const { return buffer_.size(); }
    static QString fileNameFor(const QDate& date) { return "desktop_" + CustomLogPrinter::dayText(date) + ".log"; }

private:
    bool openFor(const QDate& date);
    // Writes the batch (lines with their CR LF, each ending at its offset in `lineEnds`) at the
    // file's end; on a short write the file is cut back to its last whole line and `failure` says
    // why. Gives the number of whole lines written.
    qsizetype writeWholeLines(const QByteArray& batch, const std::vector<qint64>& lineEnds, QString* failure);

    QString folder_;
    QDate fileDate_;
    QFile file_;
    QStringList buffer_;
    // Lines the bound cost, by cause: a burst that filled the buffer between two flushes, or a
    // disk that refused the last flush.
    int droppedQueueFull_ = 0;
    int droppedRefused_ = 0;
    bool refused_ = false;  // the last flush could not write everything
    QTimer timer_;
};

class LogUtil {
public:
    enum class IsolateLogType { logInfo, logWarning, logError };

    // Creates the logger once per process (later calls do nothing).
    static void init(const QString& folder);
    static bool initialized();
    static void info(const QString& tag, const QVariant& message) { log(LogLevel::Info, tag, message); }
    static void warning(const QString& tag, const QVariant& message) { log(LogLevel::Warning, tag, message); }
    static void error(const QString& tag, const QVariant& message) { log(LogLevel::Error, tag, message); }
    static void log(LogLevel level, const QString& tag, const QVariant& message);
    // Flushes and closes the file; the switch-off case completes at once.
    static void dispose();
    // Writes what is buffered now (tests, and the interrupt handler through dispose).
    static void flush();
    // A failure that ends the program: written to the day's file at once, also while the switch
    // is off, so the user has something to show. Gives the file's path (empty before init).
    static QString errorToFileNow(const QString& tag, const QString& message);

    // Worker side: send a {"type", "message"} record to the event loop.
    static void isolateInfo(const SendPort& port, const QString& tag, const QString& text);
    static void isolateWarning(const SendPort& port, const QString& tag, const QString& text);
    static void isolateError(const SendPort& port, const QString& tag, const QString& text);
    static QVariantMap isolateRecord(IsolateLogType type, const QString& tag, const QString& text);
    static bool isIsolateMessageLogType(const QVariant& message);
    // Event-loop side: writes a worker record under the tag "Isolate"; other messages are ignored.
    static void mainIsolateReceivePortListener(const QVariant& message);

    // Tests only: forget the logger so init runs again.
    static void resetForTest();
};

}  // namespace app
