/*
 * Each public call only queues a task. One writer thread, started in the constructor and joined in
 * the destructor, takes the tasks in queue order and is the only thread that touches the
 * descriptor, the folder and the drop count. Lines are formatted on the caller's thread, so they
 * carry the time, device and user at the moment of the call. Configure and clearLogs are queued
 * too, so they act between the lines queued before and after them, and the two task counters let
 * drain wait for everything queued so far.
 */
#include "logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace host {

Logger& Logger::shared() {
    static Logger instance;
    return instance;
}

Logger::Logger() {
    openlog("Tallivox", LOG_PID, LOG_USER);
    writer_ = std::thread([this] { writerLoop(); });
}

// Stopping is set under the queue lock, so the writer cannot miss it between its check and its
// wait.
Logger::~Logger() {
    {
        std::lock_guard g(queueMutex_);
        stopping_ = true;
    }
    queueCv_.notify_all();
    if (writer_.joinable()) writer_.join();
    if (fd_ >= 0) ::close(fd_);
}

const char* Logger::levelName(Level level) {
    switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warning: return "WARNING";
    case Level::Error: return "ERROR";
    }
    return "INFO";
}

void Logger::configure(const std::string& path, bool enable) {
    // The flag changes at once: callers stop queueing lines, and lines queued earlier but not yet
    // written are dropped by the writer, which checks the flag again.
    logEnabled_ = enable;
    if (!enable) {
        enqueue({Task::Kind::Close, {}});
        return;
    }
    std::string folder = path;
    if (folder.empty())
        folder =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath("logs").toStdString();
    enqueue({Task::Kind::Reopen, folder});
}

bool Logger::logEnabled() const { return logEnabled_; }

void Logger::logger(Level level, const std::string& tag, const std::string& message) {
    if (!logEnabled_) return;
    enqueue({Task::Kind::Line, makeLogString(level, tag, message)});
}

std::string Logger::makeLogString(Level level, const std::string& tag, const std::string& message) const {
    std::string time = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz").toStdString();
    std::string sn, user;
    {
        std::lock_guard g(lock_);
        sn = deviceSn_.value_or("");
        user = userId_.value_or("");
    }
    std::string line;
    // The extra 24 bytes cover the fixed text: 14 for the brackets, spaces and newline, plus up to
    // 7 for "WARNING".
    line.reserve(time.size() + sn.size() + user.size() + tag.size() + message.size() + 24);
    line.append(time)
        .append(" [")
        .append(sn)
        .append("] [")
        .append(user)
        .append("] [")
        .append(tag)
        .append("] [")
        .append(levelName(level))
        .append("] ")
        .append(message)
        .append("\n");
    return line;
}

// Formats into a 512-byte stack buffer first. vsnprintf returns the full length needed, so a
// 700-character message gives n = 700, fails the fit test and is formatted again into a 701-byte
// buffer.
void Logger::logv(Level level, const char* tag, const char* format, va_list args) {
    if (!logEnabled_) return;
    char small[512];
    va_list copy;
    // The first pass works on a copy because a va_list that has been used once cannot be used
    // again; the original is kept for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return;
    if (size_t(n) < sizeof small) {
        logger(level, tag, std::string(small, size_t(n)));
        return;
    }
    std::vector<char> big(size_t(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    logger(level, tag, std::string(big.data(), size_t(n)));
}

#define TALLIVOX_LOGV(level)        \
    va_list args;                   \
    va_start(args, format);         \
    logv(level, tag, format, args); \
    va_end(args)

void Logger::debug(const char* tag, const char* format, ...) { TALLIVOX_LOGV(Level::Debug); }
void Logger::info(const char* tag, const char* format, ...) { TALLIVOX_LOGV(Level::Info); }
void Logger::warning(const char* tag, const char* format, ...) { TALLIVOX_LOGV(Level::Warning); }
void Logger::error(const char* tag, const char* format, ...) { TALLIVOX_LOGV(Level::Error); }
#undef TALLIVOX_LOGV

void Logger::bindDeviceSn(const std::string& sn) {
    std::lock_guard g(lock_);
    deviceSn_ = sn;
}
void Logger::unbindDeviceSn() {
    std::lock_guard g(lock_);
    deviceSn_.reset();
}
void Logger::bindUserId(const std::string& userId) {
    std::lock_guard g(lock_);
    userId_ = userId;
}
void Logger::unbindUserId() {
    std::lock_guard g(lock_);
    userId_.reset();
}

void Logger::clearLogs() { enqueue({Task::Kind::Clear, {}}); }

// The counter rises in the same locked step as the push, so the target that drain reads includes
// every task already queued.
void Logger::enqueue(Task task) {
    {
        std::lock_guard g(queueMutex_);
        queue_.push_back(std::move(task));
        ++enqueued_;
    }
    queueCv_.notify_one();
}

void Logger::drain() {
    std::unique_lock g(queueMutex_);
    uint64_t target = enqueued_;
    drainedCv_.wait(g, [&] { return handled_ >= target || stopping_; });
}

std::optional<std::string> Logger::createLogFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) return error.message();
    // The folder holds the user's logs: nobody else may read it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
    if (error) return error.message();
    return std::nullopt;
}

void Logger::switchToLogFileForToday() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // The date is read only when a Reopen opens the file, so the file does not change at midnight
    // on its own.
    QString date = QDate::currentDate().toString("yyyy-MM-dd");
    std::string file = logDirectory_ + "/" + fileNameForDate(date.toStdString());
    // On failure fd_ stays -1, and lines then go only to the system log.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) syslog(LOG_ERR, "打开日志文件失败: %s", std::strerror(errno));
}

void Logger::writeToFile(const std::string& line) {
    std::string batch;
    std::vector<size_t> lineEnds;
    if (dropped_ > 0) {
        batch = makeLogString(Level::Warning, "Logger",
                              std::to_string(dropped_) + " lines dropped while the log could not be written");
        lineEnds.push_back(batch.size());
    }
    batch += line;
    lineEnds.push_back(batch.size());

    std::string failure;
    const size_t written = writeWholeLines(batch, lineEnds, &failure);
    if (written > 0) {
        dropped_ = 0;  // the count went out first, or there was none
        ::fdatasync(fd_);
    }
    // With a count line ending at 80 and the new line at 150, if only 80 bytes fit, written is 1:
    // dropped_ is reset, the failure is printed, and dropped_ becomes 1 for the lost line.
    if (written == lineEnds.size()) return;
    // A full disk fails every line: its reason is told once, as the failures begin.
    if (dropped_ == 0) std::fprintf(stderr, "Native log write error: %s\n", failure.c_str());
    ++dropped_;
}

size_t Logger::writeWholeLines(const std::string& batch, const std::vector<size_t>& lineEnds, std::string* failure) {
    size_t done = 0;
    while (done < batch.size()) {
        const ssize_t w = ::write(fd_, batch.data() + done, batch.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *failure = w < 0 ? std::strerror(errno) : "the file took no more bytes";
            break;
        }
        done += size_t(w);
    }
    if (done == batch.size()) return lineEnds.size();
    // What went out of a line that did not fit is cut off again: the next line starts a line.
    const auto whole = std::upper_bound(lineEnds.begin(), lineEnds.end(), done);
    const size_t wholeBytes = whole == lineEnds.begin() ? 0 : *(whole - 1);
    if (done > wholeBytes) {
        // The file is written by this thread alone: its end is where the batch's bytes end.
        struct stat after {};
        if (::fstat(fd_, &after) != 0 || ::ftruncate(fd_, after.st_size - off_t(done - wholeBytes)) != 0)
            std::fprintf(stderr, "Native log write error: cannot cut back a partly written line: %s\n",
                         std::strerror(errno));
    }
    return size_t(whole - lineEnds.begin());
}

void Logger::writerLoop() {
    for (;;) {
        Task task;
        {
            std::unique_lock g(queueMutex_);
            queueCv_.wait(g, [&] { return stopping_ || !queue_.empty(); });
            // Only an empty queue ends the loop, so every task queued before the destructor is
            // still handled.
            if (queue_.empty()) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        switch (task.kind) {
        case Task::Kind::Line:
            // A line whose write comes after the log was switched off is dropped.
            if (logEnabled_) {
                if (fd_ >= 0) writeToFile(task.text);
                syslog(LOG_INFO, "%s", task.text.c_str());
            }
            break;
        case Task::Kind::Reopen: {
            // A folder that cannot be created is only reported; the open that follows then fails,
            // and the log goes to the system log alone.
            logDirectory_ = task.text;
            if (auto failure = createLogFolder(logDirectory_))
                syslog(LOG_ERR, "创建日志目录失败: %s", failure->c_str());
            switchToLogFileForToday();
            break;
        }
        case Task::Kind::Close:
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
            break;
        case Task::Kind::Clear:
            // The file was opened with O_APPEND, so writes after the cut start again at offset
            // zero.
            if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) syslog(LOG_ERR, "clearLogs failed: %s", std::strerror(errno));
            break;
        }
        {
            // The count rises only after the task's work is done, so drain returns only once the
            // file reflects it.
            std::lock_guard g(queueMutex_);
            ++handled_;
        }
        drainedCv_.notify_all();
    }
}

}  // namespace host
