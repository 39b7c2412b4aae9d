/*
 * Formats levelled log lines and, while the log switch is on, keeps them in a bounded buffer that
 * a one-second timer writes to the current day's file. LogUtil holds one process-wide Logger: init
 * builds it once, and log, flush and dispose reach the file output through it, doing nothing
 * before init or with the switch off. Each flush puts notices for lines lost to the bound ahead of
 * the buffered lines, writes the batch in one call, and keeps whatever did not land whole for the
 * next flush. Worker records arrive as maps and are logged again under the tag "Isolate".
 */
#include "log_util.h"

#include <QDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app_paths.h"
#include "clock.h"
#include "config/config.h"

namespace app {
namespace {

// The folder is kept even while output is null, so errorToFileNow can still write the day's file
// with the switch off.
struct Logger {
    std::unique_ptr<FileLogOutputBuffered> output;  // null while the switch is off
    QString folder;
};

// resetForTest empties this slot so that init can build the logger again.
std::unique_ptr<Logger>& logger() {
    static std::unique_ptr<Logger> instance;
    return instance;
}

// Strings and values convertible to one are used as they are, string lists are joined with ", ",
// and any other value is written as its type name, or "null" for an invalid QVariant.
QString messageText(const QVariant& message) {
    if (message.canConvert<QString>()) return message.toString();
    if (message.canConvert<QStringList>()) return message.toStringList().join(", ");
    return QString::fromUtf8(message.typeName() ? message.typeName() : "null");
}

}  // namespace

const char* CustomLogPrinter::levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
    }
    // Reached only for a value outside the three enumerators, which is printed as INFO.
    return "INFO";
}

QString CustomLogPrinter::dayText(const QDate& date) {
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

QString CustomLogPrinter::format(const QDateTime& time, LogLevel level, const QString& tag, const QString& message) {
    const QTime clock = time.time();
    return dayText(time.date()) +
           QString::asprintf(" %02d:%02d:%02d.%03d [", clock.hour(), clock.minute(), clock.second(), clock.msec()) +
           levelName(level) + "] " + tag + ": " + message;
}

FileLogOutputBuffered::FileLogOutputBuffered(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
    // The folder is made private before the first file is opened in it.
    AppPaths::makePrivatePath(folder_);
    openFor(Clock::now().date());
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &FileLogOutputBuffered::flush);
    timer_.start();
}

FileLogOutputBuffered::~FileLogOutputBuffered() { dispose(); }

bool FileLogOutputBuffered::openFor(const QDate& date) {
    file_.close();
    file_.setFileName(QDir(folder_).filePath(fileNameFor(date)));
    // fileDate_ is set even when the open fails, so a later flush opens the file again because it
    // is closed.
    fileDate_ = date;
    // Unbuffered: a write reaches the file at once, so a short one is seen and cut back here
    // rather than left in a buffer to be written again later.
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, AppPaths::kPrivateFile) &&
           file_.setPermissions(AppPaths::kPrivateFile);
}

void FileLogOutputBuffered::output(const QString& line) {
    // With 20000 lines waiting, each new line evicts the oldest. The loss counts against a refused
    // disk if the last flush fell short, and against a full queue otherwise.
    if (buffer_.size() >= kMaxBufferedLines) {
        buffer_.removeFirst();
        ++(refused_ ? droppedRefused_ : droppedQueueFull_);
    }
    buffer_.append(line);
}

void FileLogOutputBuffered::flush() {
    if (buffer_.isEmpty()) return;
    QDate today = Clock::now().date();
    // A new day, or a file left closed by a failed open, opens today's file before writing.
    if (today != fileDate_ || !file_.isOpen()) openFor(today);
    QByteArray batch;
    // Each line's end is a cumulative byte offset into batch, e.g. 40, 90, 130 for lines of 40, 50
    // and 40 bytes, so a short write maps back to whole lines.
    std::vector<qint64> lineEnds;
    lineEnds.reserve(buffer_.size() + 1);
    auto add = [&](const QString& line) {
        batch += line.toUtf8() + "\r\n";
        lineEnds.push_back(batch.size());
    };
    // The notices go first, each naming its cause.
    std::vector<int*> told;
    auto notice = [&](int* count, const QString& cause) {
        if (*count == 0) return;
        add(CustomLogPrinter::format(Clock::now(), LogLevel::Warning, "LogUtil",
                                     QStringLiteral("%1 lines dropped %2").arg(*count).arg(cause)));
        told.push_back(count);
    };
    notice(&droppedQueueFull_, QStringLiteral("because the log queue was full"));
    notice(&droppedRefused_, QStringLiteral("while the log could not be written"));
    for (const QString& line : std::as_const(buffer_)) add(line);
    QString failure = file_.errorString();  // why the file could not be opened
    const qsizetype written = file_.isOpen() ? writeWholeLines(batch, lineEnds, &failure) : 0;
    // What was written leaves the buffer (or its count); the rest waits for the next flush.
    const qsizetype noticesWritten = std::min<qsizetype>(written, qsizetype(told.size()));
    for (qsizetype i = 0; i < noticesWritten; ++i) *told[size_t(i)] = 0;
    buffer_.remove(0, written - noticesWritten);
    // refused_ decides how output counts later evictions.
    refused_ = written < qsizetype(lineEnds.size());
    if (refused_) std::fprintf(stderr, "Log write error: %s\n", qPrintable(failure));
}

qsizetype FileLogOutputBuffered::writeWholeLines(const QByteArray& batch, const std::vector<qint64>& lineEnds,
                                                 QString* failure) {
    // The starting size, the cleared error and the cleared errno let a short write be cut back and
    // explained by this write alone.
    const qint64 start = file_.size();
    file_.unsetError();
    errno = 0;
    const qint64 done = file_.write(batch);
    const int writeErrno = errno;
    if (done == batch.size()) return qsizetype(lineEnds.size());
    // QFile gives a reason only for a write that took nothing; one that stopped part-way ended
    // on the system's refusal of the rest.
    if (file_.error() != QFileDevice::NoError)
        *failure = file_.errorString();
    else
        *failure = writeErrno != 0 ? QString::fromLocal8Bit(std::strerror(writeErrno))
                                   : QStringLiteral("the file took only part of the lines");
    // upper_bound finds the first line ending past the bytes written, and a failed write's -1
    // counts as 0. With ends 40, 90, 130 and 100 bytes written, the file is cut back to start plus
    // 90 and 2 is returned. With exactly 90 written nothing is cut.
    const auto whole = std::upper_bound(lineEnds.begin(), lineEnds.end(), std::max<qint64>(done, 0));
    const qint64 wholeBytes = whole == lineEnds.begin() ? 0 : *(whole - 1);
    if (done > wholeBytes && !file_.resize(start + wholeBytes))
        std::fprintf(stderr, "Log write error: cannot cut back a partly written line: %s\n",
                     qPrintable(file_.errorString()));
    return qsizetype(whole - lineEnds.begin());
}

void FileLogOutputBuffered::dispose() {
    // The timer stops first so that no timed flush follows the final one.
    timer_.stop();
    flush();
    file_.close();
}

void LogUtil::init(const QString& folder) {
    if (logger()) return;
    auto instance = std::make_unique<Logger>();
    instance->folder = folder;
    // Config::logEnable may itself log (a broken flag.json) before the logger exists: that is dropped.
    if (Config::logEnable()) instance->output = std::make_unique<FileLogOutputBuffered>(folder);
    logger() = std::move(instance);
}

bool LogUtil::initialized() { return logger() != nullptr; }

void LogUtil::log(LogLevel level, const QString& tag, const QVariant& message) {
    Logger* l = logger().get();
    // Before init, or with the switch off, the entry is dropped without being formatted.
    if (!l || !l->output) return;
    l->output->output(CustomLogPrinter::format(Clock::now(), level, tag, messageText(message)));
}

void LogUtil::dispose() {
    if (logger() && logger()->output) logger()->output->dispose();
}

void LogUtil::flush() {
    if (logger() && logger()->output) logger()->output->flush();
}

QString LogUtil::errorToFileNow(const QString& tag, const QString& message) {
    Logger* l = logger().get();
    if (!l || l->folder.isEmpty()) return {};
    const QString path = QDir(l->folder).filePath(FileLogOutputBuffered::fileNameFor(Clock::now().date()));
    // With the switch on, the line goes through the shared buffer and an immediate flush, so it
    // lands after the lines queued before it.
    if (l->output) {
        error(tag, message);
        flush();
        return path;
    }
    // A one-off output opens the day's file and takes the line; dispose writes it and closes the
    // file before returning, so its timer never fires.
    FileLogOutputBuffered once(l->folder);
    once.output(CustomLogPrinter::format(Clock::now(), LogLevel::Error, tag, message));
    once.dispose();
    return path;
}

QVariantMap LogUtil::isolateRecord(IsolateLogType type, const QString& tag, const QString& text) {
    return {{QStringLiteral("type"), int(type)}, {QStringLiteral("message"), tag + ": " + text}};
}

void LogUtil::isolateInfo(const SendPort& port, const QString& tag, const QString& text) {
    port.send(isolateRecord(IsolateLogType::logInfo, tag, text));
}
void LogUtil::isolateWarning(const SendPort& port, const QString& tag, const QString& text) {
    port.send(isolateRecord(IsolateLogType::logWarning, tag, text));
}
void LogUtil::isolateError(const SendPort& port, const QString& tag, const QString& text) {
    port.send(isolateRecord(IsolateLogType::logError, tag, text));
}

bool LogUtil::isIsolateMessageLogType(const QVariant& message) {
    // Only a map whose "type" is stored as an Int from logInfo to logError (0 to 2) counts. The
    // same number held as another integer type is rejected.
    if (message.typeId() != QMetaType::QVariantMap) return false;
    QVariantMap map = message.toMap();
    QVariant type = map.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::Int) return false;
    int t = type.toInt();
    return t >= int(IsolateLogType::logInfo) && t <= int(IsolateLogType::logError);
}

void LogUtil::mainIsolateReceivePortListener(const QVariant& message) {
    if (!isIsolateMessageLogType(message)) return;
    QVariantMap map = message.toMap();
    QString text = map.value(QStringLiteral("message")).toString();
    // The message already carries the worker's own tag, as "tag: text", beneath the outer tag.
    switch (IsolateLogType(map.value(QStringLiteral("type")).toInt())) {
    case IsolateLogType::logInfo: info(QStringLiteral("Isolate"), text); break;
    case IsolateLogType::logWarning: warning(QStringLiteral("Isolate"), text); break;
    case IsolateLogType::logError: error(QStringLiteral("Isolate"), text); break;
    }
}

void LogUtil::resetForTest() {
    // Writes what is buffered before the logger is destroyed.
    if (logger() && logger()->output) logger()->output->dispose();
    logger().reset();
}

}  // namespace app
