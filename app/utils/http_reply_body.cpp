/*
 * Turns a raw reply body into its parsed JSON, its parse error and its log text. A small body is
 * read on the calling thread; a body above kInlineBytes is read on a worker thread, and the result
 * arrives through a QFuture.
 */
#include "http_reply_body.h"

#include <QPromise>
#include <algorithm>
#include <memory>

#include "lib_account_api/depth_limited_json.h"
#include "lib_account_api/logged_body.h"
#include "worker_thread.h"

namespace app {

HttpReplyBody HttpReplyBodyReader::read(const QByteArray& body) {
    HttpReplyBody read;
    read.data = std::make_shared<const nlohmann::ordered_json>(account::DepthLimitedJson::parse(body, &read.error));
    read.logText = account::LoggedBody::text(body, *read.data, read.error);
    return read;
}

QFuture<HttpReplyBody> HttpReplyBodyReader::readAsync(const QByteArray& body) {
    auto promise = std::make_shared<QPromise<HttpReplyBody>>();
    promise->start();
    QFuture<HttpReplyBody> future = promise->future();
    // Example: a body of exactly 65536 bytes is read here and the future is returned already
    // finished; one of 65537 bytes goes to a worker.
    if (body.size() <= kInlineBytes) {
        promise->addResult(read(body));
        promise->finish();
        return future;
    }
    // The promise is shared, so the worker's lambda keeps it alive after readAsync returns.
    WorkerThread::start(QStringLiteral("reply body reader"), [promise, body] {
        promise->addResult(read(body));
        promise->finish();
    });
    return future;
}

}  // namespace app
