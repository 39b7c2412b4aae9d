#pragma once
// Reads a reply body for the HTTP client: its JSON and the masked, bounded text the log shows of
// it. A large body is read on a worker, so the event loop keeps turning while it is parsed.
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>

#include "lib_account_api/logged_body.h"

namespace app {

struct HttpReplyBody {
    std::shared_ptr<const nlohmann::ordered_json> data;  // discarded when the body is no JSON
    QString logText;                                     // secrets masked; at most kLoggedChars and the body's length
    QString error;                                       // why the body is no JSON; empty when it is
};

class HttpReplyBodyReader {
public:
    // Bodies up to this size are read where they arrive: that costs less than a hand-off.
    static constexpr qsizetype kInlineBytes = 64 * 1024;
    // The part of a body the log shows; a longer one is cut there and its length added.
    static constexpr qsizetype kLoggedChars = account::LoggedBody::kMaxChars;

    static HttpReplyBody read(const QByteArray& body);
    // Reads a body above kInlineBytes on a worker thread; a smaller one at once.
    static QFuture<HttpReplyBody> readAsync(const QByteArray& body);
};

}  // namespace app
