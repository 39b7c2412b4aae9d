#pragma once
// The host's log: one line per call, written in call order on a writer thread of its own to
// "native_<date>.log" in the configured folder and echoed to the system log. Off until configured.
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host {

class Logger {
public:
    enum class Level { Debug, Info, Warning, Error };

    static Logger& shared();

    // Chooses the folder and the day's file (an empty path means ~/Documents/logs) or closes it.
    void configure(const std::string& path, bool enable);
    bool logEnabled() const;

    // Plain messages: the text is written as it stands, never read as a format.
    void debugWithTag(const std::string& tag, const std::string& message) { logger(Level::Debug, tag, message); }
    void infoWithTag(const std::string& tag, const std::string& message) { logger(Level::Info, tag, message); }
    void warningWithTag(const std::string& tag, const std::string& message) { logger(Level::Warning, tag, message); }
    void errorWithTag(const std::string& tag, const std::string& message) { logger(Level::Error, tag, message); }

    // printf-style formatted messages, checked by the compiler.
    void debug(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void info(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void warning(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void error(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

    void logger(Level level, const std::string& tag, const std::string& message);
    std::string makeLogString(Level level, const std::string& tag, const std::string& message) const;

    void bindDeviceSn(const std::string& sn);
    void unbindDeviceSn();
    void bindUserId(const std::string& userId);
    void unbindUserId();
    // Cuts the open file to zero length; writing goes on at its end.
    void clearLogs();
    // Waits until every line queued so far has been handled (for tests and orderly shutdown).
    void drain();

    static const char* levelName(Level level);
    // Creates the log folder and its missing parents, the folder owner-only; the system's reason
    // when that fails.
    static std::optional<std::string> createLogFolder(const std::string& path);
    static std::string fileNameForDate(const std::string& yyyyMmDd) { return "native_" + yyyyMmDd + ".log"; }

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;
    ~Logger();

private:
    Logger();
    void logv(Level level, const char* tag, const char* format, va_list args);
    void writerLoop();
    void switchToLogFileForToday();
    // Appends the line to the open file, whole or not at all. Lines the file could not take are
    // counted, and the count goes out as a line of its own before the next line that fits.
    void writeToFile(const std::string& line);
    // Writes the batch (lines, each ending at its offset in `lineEnds`) at the file's end; on a
    // short write the file is cut back to its last whole line and `failure` says why. Gives the
    // number of whole lines written.
    size_t writeWholeLines(const std::string& batch, const std::vector<size_t>& lineEnds, std::string* failure);

    struct Task {
        enum class Kind { Line, Reopen, Close, Clear } kind;
        std::string text;
    };
    void enqueue(Task task);

    mutable std::mutex lock_;  // guards deviceSn_ and userId_
    std::optional<std::string> deviceSn_;
    std::optional<std::string> userId_;

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::condition_variable drainedCv_;
    std::deque<Task> queue_;
    uint64_t enqueued_ = 0;
    uint64_t handled_ = 0;
    bool stopping_ = false;

    // Written by configure, read by callers and the writer.
    std::atomic<bool> logEnabled_{false};

    // Writer-thread state.
    std::string logDirectory_;
    int fd_ = -1;
    uint64_t dropped_ = 0;  // lines the file could not take since the last one it did

    std::thread writer_;
};

}  // namespace host
