#pragma once
// The business service's calls. Every call goes through HttpUtil (signed headers, bounds, logs)
// and completes once with an ApiResult.
#include <QFuture>
#include <QString>
#include <optional>

#include "api/api_result.h"
#include "models/member/member_models.h"
#include "models/mirovask/envelopes.h"
#include "models/mirovask/order_models.h"
#include "models/mirovask/upload_models.h"

namespace app {

class BusinessApi {
public:
    // The recognition session's address; "" for a request error or an unreadable reply (logged).
    // A reply whose envelope breaks its types fails.
    static QFuture<ApiResult<QString>> getAstUrl(const wire::json& params,
                                                 const std::optional<wire::json>& translationParams = std::nullopt);
    // An agreement can be megabytes: a large one is decoded on a worker and its result finishes
    // there, so attach with a context object.
    static QFuture<ApiResult<AgreementResponse>> getAgreement(const QString& key, bool isAuthPage);
    static QFuture<ApiResult<MemberResponse>> feedback(const FeedbackRequest& request);
    static QFuture<ApiResult<BaseResponse<AuthorizationResponse>>> getAuthorization(
        const AuthorizationRequest& request);
    static QFuture<ApiResult<BaseResponse<UploadCallbackResponse>>> uploadCallback(
        const UploadCallbackRequest& request);
    static QFuture<ApiResult<BaseIstResponse<OrderCreateResponse>>> createIstOrder(const OrderCreateRequest& request);
    static QFuture<ApiResult<BaseIstResponse<OrderResultResponse>>> getIstOrderResult(const QString& orderId);

    static QString baseUrl();
};

}  // namespace app
