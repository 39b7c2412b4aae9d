#include "logged_body.h"

#include <algorithm>

#include "depth_limited_json.h"
#include "log_mask.h"

namespace account {
namespace {
using json = nlohmann::ordered_json;

constexpr qsizetype kLoggedBodyChars = LoggedBody::kMaxChars;
// Levels of a body the log shows; deeper values appear as empty containers.
constexpr int kLoggedBodyDepth = 32;

// A copy of `value` no larger than the log shows of it: strings cut to what `budget` (counted in
// printed bytes) has left, containers cut once it is spent. The parts never shown cost nothing,
// and masking and printing stay shallow. `cut` tells whether anything was left out.
json prunedForLog(const json& value, qsizetype& budget, int depth, bool& cut) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        size_t keep = std::min(text.size(), size_t(std::max<qsizetype>(budget, 0)));
        while (keep > 0 && keep < text.size() && (uchar(text[keep]) & 0xC0) == 0x80) --keep;  // whole characters
        budget -= qsizetype(keep) + 3;
        if (keep == text.size()) return value;
        cut = true;
        return text.substr(0, keep);
    }
    if (!value.is_structured()) {
        budget -= qsizetype(value.dump().size()) + 1;
        return value;
    }
    json out = value.is_object() ? json::object() : json::array();
    if (depth >= kLoggedBodyDepth) {
        cut = cut || !value.empty();
        return out;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (budget <= 0) {
            cut = true;
            break;
        }
        if (value.is_object()) {
            budget -= qsizetype(it.key().size()) + 4;
            out[it.key()] = prunedForLog(it.value(), budget, depth + 1, cut);
        } else {
            budget -= 1;
            out.push_back(prunedForLog(it.value(), budget, depth + 1, cut));
        }
    }
    return out;
}
}  // namespace

QString LoggedBody::text(const QByteArray& body, const json& parsed, const QString& parseError) {
    if (parsed.is_discarded()) {
        // Text that is no JSON has no keys to tell a secret by, and a cut or too deep JSON body
        // hides its shape: none of it is shown, only where the parse stopped and the length.
        QString reason = parseError;
        if (reason.isEmpty()) DepthLimitedJson::parse(body, &reason);
        return QStringLiteral("(not shown: %1)... (%2 bytes)").arg(reason).arg(body.size());
    }
    bool cut = false;
    qsizetype budget = kLoggedBodyChars;
    const json shown = LogMask::maskJson(prunedForLog(parsed, budget, 0, cut));
    QString text = QString::fromStdString(shown.dump(-1, ' ', false, json::error_handler_t::replace));
    if (text.size() > kLoggedBodyChars) {
        cut = true;
        text.truncate(text.at(kLoggedBodyChars - 1).isHighSurrogate() ? kLoggedBodyChars - 1 : kLoggedBodyChars);
    }
    return cut ? text + QStringLiteral("... (%1 bytes)").arg(body.size()) : text;
}

QString LoggedBody::text(const QByteArray& body) {
    QString error;
    const json parsed = DepthLimitedJson::parse(body, &error);
    return text(body, parsed, error);
}

QString LoggedBody::text(const QString& replyText) {
    if (replyText.size() <= kLoggedBodyChars) return LogMask::maskReplyText(replyText);
    const qsizetype keep =
        replyText.at(kLoggedBodyChars - 1).isHighSurrogate() ? kLoggedBodyChars - 1 : kLoggedBodyChars;
    return LogMask::maskReplyText(replyText.left(keep)) + QStringLiteral("... (%1 characters)").arg(replyText.size());
}

}  // namespace account
