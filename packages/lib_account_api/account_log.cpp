/*
 * Formats the account client's log lines. Each message is masked by LogMask, stamped with time and
 * level, then handed to the test sink if one is set, and printed to stderr only in builds without
 * QT_NO_DEBUG. formatJson pretty-prints JSON after masking it.
 */
#include "account_log.h"

#include <QDateTime>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "log_mask.h"

namespace account {
namespace {
std::function<void(const QString&)>& sink() {
    // Built on first use and empty until setSink, so nothing is forwarded before then.
    static std::function<void(const QString&)> fn;
    return fn;
}

void write(const QString& message) {
    const QString line = CustomLogPrinter::format("INFO", LogMask::maskText(message));
    if (sink()) sink()(line);
#ifndef QT_NO_DEBUG
    std::fprintf(stderr, "%s\n", qPrintable(line));
#endif
}
}  // namespace

QString CustomLogPrinter::format(const QString& level, const QString& message) {
    return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss") + " [" + level.toUpper() + "] " + message;
}

void AccountLog::d(const QString& tag, const QString& message) { write(tag + ": " + message); }
void AccountLog::printStackTrace(const QString& error) { write("AccountSDK.: " + error); }
void AccountLog::setSink(std::function<void(const QString&)> fn) { sink() = std::move(fn); }

QString JSONUtil::formatJson(const QString& text) {
    if (text.isEmpty()) return {};
    // Parses without exceptions; invalid text yields a discarded value instead of throwing.
    auto parsed = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        AccountLog::d("JSONUtil", "Error formatting JSON: invalid JSON text");
        return {};
    }
    // dump(1, '\t') indents each nesting level with a single tab.
    return QString::fromStdString(LogMask::maskJson(parsed).dump(1, '\t'));
}

}  // namespace account
