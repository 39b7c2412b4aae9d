#pragma once
// The cloud storage's answer to an upload.
#include "models/wire_fields.h"

namespace app {

struct StorageResponseInfo {
    QString objectId;
    QString etag;
    static StorageResponseInfo fromJson(const wire::json& j) {
        return {wire::requiredText(j, "objectId"), wire::requiredText(j, "etag")};
    }
    wire::json toJson() const { return wire::json{{"objectId", wire::text(objectId)}, {"etag", wire::text(etag)}}; }
};

}  // namespace app
