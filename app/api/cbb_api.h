#pragma once
// The upload of one file to the cloud storage address that the upload authorization returned.
#include <QFuture>
#include <QVariantMap>

#include "api/api_result.h"
#include "models/cbb/storage_response_info.h"
#include "models/mirovask/envelopes.h"

namespace app {

class CbbApi {
public:
    // Every failure (a refused address, the request, no body, a parse error) becomes one failure
    // "请求失败: ..." (logged). The address must be https (loopback http only in a development build).
    static QFuture<ApiResult<StorageBaseResponse<StorageResponseInfo>>> uploadFile(const QString& filePath,
                                                                                   const QVariantMap& fields,
                                                                                   const QString& url,
                                                                                   const QVariantMap& query);
};

}  // namespace app
