/*
 * Three reply envelopes share one pattern. code and desc are required texts. The payload is handed
 * to the caller's converter when wire::optionalObject yields one, and any exception from the
 * converter propagates out of fromJson. The envelopes differ in their success and trace fields.
 */
#pragma once
// The business service's reply envelopes, generic over their payload. A null or absent payload
// stays empty; "000000" in code is success.
#include <functional>

#include "models/wire_fields.h"

namespace app {

template <typename T> using PayloadConverter = std::function<T(const wire::json&)>;

template <typename T> struct BaseResponse {
    QString code;
    bool success = false;
    QString desc;
    std::optional<T> data;
    std::optional<QString> traceId;
    std::optional<QString> dialog;

    static BaseResponse fromJson(const wire::json& j, const PayloadConverter<T>& convert) {
        BaseResponse r;
        r.code = wire::requiredText(j, "code");
        // success is required here, unlike in MemberResponse, where an absent value reads as
        // false.
        r.success = wire::requiredBool(j, "success");
        r.desc = wire::requiredText(j, "desc");
        if (auto payload = wire::optionalObject(j, "data")) r.data = convert(*payload);
        r.traceId = wire::optionalText(j, "traceId");
        // Both traceId and dialog are optional here, but the other envelopes require their trace
        // field.
        r.dialog = wire::optionalText(j, "dialog");
        return r;
    }
};

template <typename T> struct BaseIstResponse {
    QString code;
    QString desc;
    std::optional<T> biz;
    QString traceId;

    static BaseIstResponse fromJson(const wire::json& j, const PayloadConverter<T>& convert) {
        BaseIstResponse r;
        r.code = wire::requiredText(j, "code");
        r.desc = wire::requiredText(j, "desc");
        if (auto payload = wire::optionalObject(j, "biz")) r.biz = convert(*payload);
        // traceId is required in this envelope.
        r.traceId = wire::requiredText(j, "traceId");
        return r;
    }
};

template <typename T> struct StorageBaseResponse {
    QString code;
    QString desc;
    std::optional<T> data;
    QString sid;

    static StorageBaseResponse fromJson(const wire::json& j, const PayloadConverter<T>& convert) {
        StorageBaseResponse r;
        r.code = wire::requiredText(j, "code");
        r.desc = wire::requiredText(j, "desc");
        if (auto payload = wire::optionalObject(j, "data")) r.data = convert(*payload);
        // sid is this envelope's required trace field.
        r.sid = wire::requiredText(j, "sid");
        return r;
    }
};

}  // namespace app
