/*
 * Uploads one file through HttpUtil's multipart request after checking the storage address with
 * ServiceUrls. Every failure path, including the refused address, goes through one helper that
 * adds the "请求失败: " prefix, logs the text masked and returns it unmasked as the failure's reason.
 */
#include "cbb_api.h"

#include <QPromise>

#include "lib_account_api/log_mask.h"
#include "lib_account_api/service_urls.h"
#include "utils/http_util.h"
#include "utils/log_util.h"

namespace app {
namespace {
using R = StorageBaseResponse<StorageResponseInfo>;

ApiResult<R> failure(const QString& cause) {
    const QString message = "请求失败: " + cause;
    LogUtil::error("cbbApi", account::LogMask::maskText(message));
    return ApiResult<R>::failure(message);
}
}  // namespace

QFuture<ApiResult<R>> CbbApi::uploadFile(const QString& filePath, const QVariantMap& fields, const QString& url,
                                         const QVariantMap& query) {
    // A refused address never reaches the network. An already finished future is returned, so
    // callers attach to it the same way as to a real request.
    if (!account::ServiceUrls::isAcceptableReplyUrl(QUrl(url))) {
        QPromise<ApiResult<R>> promise;
        promise.start();
        promise.addResult(failure(QStringLiteral("the storage address is not an https address")));
        promise.finish();
        return promise.future();
    }
    return HttpUtil::instance()
        .multipartRequest(url, filePath, fields, query)
        .then(QtFuture::Launch::Sync, [](const HttpResult& r) {
            if (!r.ok) return failure(r.errorMessage);
            if (r.data->is_null()) return failure(QStringLiteral("the reply has no body"));
            try {
                // The storage envelope is parsed with StorageResponseInfo as its data; any
                // exception becomes a failure below.
                return ApiResult<R>::success(R::fromJson(*r.data, &StorageResponseInfo::fromJson));
            } catch (const std::exception& e) {
                return failure(QString::fromUtf8(e.what()));
            }
        });
}

}  // namespace app
