/*
 * Builds each business-service call on HttpUtil's requests and turns the delivered HttpResult into
 * an ApiResult through shared helpers. decoded maps a transport failure, a null body or a parse
 * exception to a failure. parsed attaches decoded synchronously to the reply's future, and
 * parsedOffTheEventLoop moves the decode of large bodies to a worker thread. getAstUrl handles its
 * reply by hand: most errors become an empty address, and only an envelope type error becomes a
 * failure. Keys and ids are percent-encoded before they join the base URL.
 */
#include "business_api.h"

#include <QPromise>
#include <memory>

#include "lib_account_api/log_mask.h"
#include "lib_account_api/service_urls.h"
#include "utils/http_reply_body.h"
#include "utils/http_util.h"
#include "utils/log_util.h"
#include "utils/worker_thread.h"

namespace app {
namespace {
constexpr const char* kBusinessApiTag = "BusinessApi";

// A delivered reply as a result; a transport failure or a parse error becomes the result's reason.
template <typename T, typename Parse> ApiResult<T> decoded(const HttpResult& r, Parse parse) {
    // The transport result is checked before data is dereferenced, and its message becomes the
    // failure's reason.
    if (!r.ok) return ApiResult<T>::failure(r.errorMessage);
    // A delivered but null JSON body fails here, so parse only ever sees a value.
    if (r.data->is_null()) return ApiResult<T>::failure(QStringLiteral("the reply has no body"));
    try {
        // Any std::exception thrown by parse, including a wire format error, becomes the failure,
        // with its what() text as the reason.
        return ApiResult<T>::success(parse(*r.data));
    } catch (const std::exception& e) {
        return ApiResult<T>::failure(QString::fromUtf8(e.what()));
    }
}

// Launch::Sync runs the continuation in the thread that finishes the reply, with no extra
// event-loop hop. parse is copied into the lambda, so it outlives this call.
template <typename T, typename Parse> QFuture<ApiResult<T>> parsed(QFuture<HttpResult> reply, Parse parse) {
    return reply.then(QtFuture::Launch::Sync, [parse](const HttpResult& r) { return decoded<T>(r, parse); });
}

// As parsed, but a large reply is decoded on a worker, so the event loop does not wait for it; the
// result then finishes there, and callers attach with a context object.
template <typename T, typename Parse>
QFuture<ApiResult<T>> parsedOffTheEventLoop(QFuture<HttpResult> reply, Parse parse) {
    // The shared pointer lets the reply continuation and the decode lambda hold the same promise
    // until finish() runs.
    auto promise = std::make_shared<QPromise<ApiResult<T>>>();
    // Started before the future is handed out, so callers see it running until decode finishes it.
    promise->start();
    reply.then(QtFuture::Launch::Sync, [promise, parse](const HttpResult& r) {
        // The HttpResult is copied into the lambda. mutable lets it be reset after decoding.
        auto decode = [promise, parse, reply = r]() mutable {
            promise->addResult(decoded<T>(reply, parse));
            reply = HttpResult();  // the body is let go here, not with the thread object on the event loop
            promise->finish();
        };
        // A body of at most kInlineBytes is decoded right here in the reply's thread; only a
        // larger one pays for a worker thread.
        if (r.body.size() <= HttpReplyBodyReader::kInlineBytes)
            decode();
        else
            WorkerThread::start(QStringLiteral("reply decoder"), std::move(decode));
    });
    // Returned at once; the result arrives later from whichever thread ran decode.
    return promise->future();
}

// Adapts a payload type's static fromJson to the callback that an envelope's fromJson takes for
// its data.
template <typename T> T asPayload(const wire::json& j) { return T::fromJson(j); }
}  // namespace

// Every call's URL starts from this base, read from ServiceUrls on each call.
QString BusinessApi::baseUrl() { return account::ServiceUrls::business(); }

QFuture<ApiResult<QString>> BusinessApi::getAstUrl(const wire::json& params,
                                                   const std::optional<wire::json>& translationParams) {
    // Keys from an object translationParams overwrite the same keys of params; for example
    // {"a":1,"b":2} merged with {"b":3} gives {"a":1,"b":3}. A translationParams that is not an
    // object is ignored.
    wire::json merged = params;
    if (translationParams && translationParams->is_object())
        for (const auto& [k, v] : translationParams->items()) merged[k] = v;
    // The merged object is sent wrapped under a single "params" key.
    auto reply = HttpUtil::instance().request(baseUrl() + "/Korvane/v1/ast", "POST", wire::json{{"params", merged}});
    return reply.then(QtFuture::Launch::Sync, [](const HttpResult& r) {
        // A request error is logged with its message masked, but it still completes as a success
        // holding an empty address.
        if (!r.ok) {
            LogUtil::error(kBusinessApiTag, "请求失败: " + account::LogMask::maskText(r.errorMessage));
            return ApiResult<QString>::success(QString());
        }
        LogUtil::info(kBusinessApiTag, r.bodyLogText);
        BaseResponse<wire::json> envelope;
        try {
            // The identity callback keeps the envelope's data as raw JSON, so "url" can be looked
            // up below.
            envelope = BaseResponse<wire::json>::fromJson(*r.data, [](const wire::json& j) { return j; });
        } catch (const wire::WireFormatError& e) {
            return ApiResult<QString>::failure(QString::fromUtf8(e.what()));  // a type error reaches the caller
        } catch (const std::exception& e) {
            // Any other parse error is only logged; the caller gets an empty address.
            LogUtil::error(kBusinessApiTag, "解析响应数据时出错: " + QString::fromUtf8(e.what()));
            return ApiResult<QString>::success(QString());
        }
        // The code is not looked at: a reply with a "url" yields it.
        if (!envelope.data) return ApiResult<QString>::success(QString());
        // Only a string "url" is taken; a missing or non-string value gives an empty address.
        auto url = envelope.data->find("url");
        QString address = url != envelope.data->end() && url->is_string()
                              ? QString::fromStdString(url->get<std::string>())
                              : QString();
        // A recognition address must be wss (loopback ws only in a development build).
        if (!address.isEmpty() && !account::ServiceUrls::isAcceptableReplyUrl(QUrl(address))) {
            // A refused address is logged and replaced by an empty one, so the caller never
            // receives it.
            LogUtil::error(kBusinessApiTag, "解析响应数据时出错: the recognition address is not a wss address");
            return ApiResult<QString>::success(QString());
        }
        return ApiResult<QString>::success(address);
    });
}

QFuture<ApiResult<AgreementResponse>> BusinessApi::getAgreement(const QString& key, bool isAuthPage) {
    // The key is percent-encoded, so characters such as '/' or '?' stay inside the last path
    // segment.
    const QString url =
        baseUrl() + "/Korvane/v1/introduction/info/" + QString::fromLatin1(QUrl::toPercentEncoding(key));
    // An auth-page agreement goes through getAgreementData; any other uses a plain GET.
    auto reply = isAuthPage ? HttpUtil::instance().getAgreementData(url) : HttpUtil::instance().request(url, "GET");
    // Agreements go through the worker path, so callers must attach to the result with a context
    // object.
    return parsedOffTheEventLoop<AgreementResponse>(reply, &AgreementResponse::fromJson);
}

QFuture<ApiResult<MemberResponse>> BusinessApi::feedback(const FeedbackRequest& request) {
    // The reply is parsed straight into MemberResponse, with no envelope.
    return parsed<MemberResponse>(
        HttpUtil::instance().request(baseUrl() + "/Korvane/v1/feedback", "POST", request.toJson()),
        &MemberResponse::fromJson);
}

QFuture<ApiResult<BaseResponse<AuthorizationResponse>>> BusinessApi::getAuthorization(
    const AuthorizationRequest& request) {
    using R = BaseResponse<AuthorizationResponse>;
    // The envelope's fromJson is handed asPayload to build its typed data.
    return parsed<R>(HttpUtil::instance().request(baseUrl() + "/cloud/v2/authorization", "POST", request.toJson()),
                     [](const wire::json& j) { return R::fromJson(j, asPayload<AuthorizationResponse>); });
}

QFuture<ApiResult<BaseResponse<UploadCallbackResponse>>> BusinessApi::uploadCallback(
    const UploadCallbackRequest& request) {
    using R = BaseResponse<UploadCallbackResponse>;
    // The double slash is the service's path.
    return parsed<R>(HttpUtil::instance().request(baseUrl() + "/cloud//v2/upload/callback", "POST", request.toJson()),
                     [](const wire::json& j) { return R::fromJson(j, asPayload<UploadCallbackResponse>); });
}

QFuture<ApiResult<BaseIstResponse<OrderCreateResponse>>> BusinessApi::createIstOrder(
    const OrderCreateRequest& request) {
    using R = BaseIstResponse<OrderCreateResponse>;
    // These order calls use the BaseIstResponse envelope, not BaseResponse.
    return parsed<R>(
        HttpUtil::instance().request(baseUrl() + "/VarnekAIService/v1/varnekOrders", "POST", request.toJson()),
        [](const wire::json& j) { return R::fromJson(j, asPayload<OrderCreateResponse>); });
}

QFuture<ApiResult<BaseIstResponse<OrderResultResponse>>> BusinessApi::getIstOrderResult(const QString& orderId) {
    using R = BaseIstResponse<OrderResultResponse>;
    // The order id is percent-encoded into the path; the resultType query is fixed.
    const QString url = baseUrl() + "/VarnekAIService/v1/varnekAudios/" +
                        QString::fromLatin1(QUrl::toPercentEncoding(orderId)) + "/transcriptResults?resultType=1";
    return parsed<R>(HttpUtil::instance().request(url, "GET"),
                     [](const wire::json& j) { return R::fromJson(j, asPayload<OrderResultResponse>); });
}

}  // namespace app
