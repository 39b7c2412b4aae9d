#include "http_reply_body.h"

#include <QPromise>
#include <algorithm>
#include <memory>

#include "lib_account_api/log_mask.h"
#include "worker_thread.h"

namespace app {
namespace {
using json = nlohmann::ordered_json;

constexpr qsizetype kLoggedChars = HttpReplyBodyReader::kLoggedChars;
// Levels of a body the log shows; deeper values appear as empty containers.
constexpr int kHttpReplyLoggedDepth = 32;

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
    if (depth >= kHttpReplyLoggedDepth) {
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

// The log's text of a body: the masked JSON, or for other text its masked beginning.
QString logText(const QByteArray& body, const json& parsed) {
    bool cut = false;
    QString text;
    if (parsed.is_discarded()) {
        cut = body.size() > kLoggedChars;
        text = account::LogMask::maskText(QString::fromUtf8(body.left(kLoggedChars)));
    } else {
        qsizetype budget = kLoggedChars;
        const json shown = account::LogMask::maskJson(prunedForLog(parsed, budget, 0, cut));
        text = QString::fromStdString(shown.dump(-1, ' ', false, json::error_handler_t::replace));
    }
    if (text.size() > kLoggedChars) {
        cut = true;
        text.truncate(text.at(kLoggedChars - 1).isHighSurrogate() ? kLoggedChars - 1 : kLoggedChars);
    }
    return cut ? text + QStringLiteral("... (%1 bytes)").arg(body.size()) : text;
}
}  // namespace

HttpReplyBody HttpReplyBodyReader::read(const QByteArray& body) {
    HttpReplyBody read;
    read.data =
        std::make_shared<const json>(json::parse(body.constData(), body.constData() + body.size(), nullptr, false));
    read.logText = logText(body, *read.data);
    return read;
}

QFuture<HttpReplyBody> HttpReplyBodyReader::readAsync(const QByteArray& body) {
    auto promise = std::make_shared<QPromise<HttpReplyBody>>();
    promise->start();
    QFuture<HttpReplyBody> future = promise->future();
    if (body.size() <= kInlineBytes) {
        promise->addResult(read(body));
        promise->finish();
        return future;
    }
    WorkerThread::start(QStringLiteral("reply body reader"), [promise, body] {
        promise->addResult(read(body));
        promise->finish();
    });
    return future;
}

}  // namespace app
