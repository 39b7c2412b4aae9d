#pragma once
// The account client's diagnostic lines: console only, only in a debug build, never the
// application log, and always passed through LogMask first.
#include <QString>
#include <functional>

namespace account {

class CustomLogPrinter {
public:
    // "yyyy-MM-dd HH:mm:ss [LEVEL] message" in local time.
    static QString format(const QString& level, const QString& message);
};

class AccountLog {
public:
    static void d(const QString& tag, const QString& message);
    static void printStackTrace(const QString& error);
    // Tests: receives every (masked) line, in any build.
    static void setSink(std::function<void(const QString&)> sink);
};

// JSON text re-encoded with a tab as indentation; empty for empty or invalid input.
class JSONUtil {
public:
    static QString formatJson(const QString& text);
};

}  // namespace account
