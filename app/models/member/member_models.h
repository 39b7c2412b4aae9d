/*
 * Wire records for the member calls. The agreement text and the general member result are read
 * from replies, while feedback is only written. Their strictness differs: the agreement text is
 * required, whereas every field of the member result has a fallback.
 */
#pragma once
// Agreement texts, feedback and the general result of the member calls.
#include "models/wire_fields.h"

namespace app {

struct AgreementResponse {
    QString value;
    // From the whole reply: its "data" object's text "value".
    static AgreementResponse fromJson(const wire::json& reply) {
        // The whole reply is passed in, and the text is read from inside its "data" object.
        return {wire::requiredText(wire::field(reply, "data"), "value")};
    }
};

struct MemberResponse {
    QString code, desc, dialog;
    bool success = false;
    QString traceId;
    // Absent or null texts become "", an absent or null success false.
    static MemberResponse fromJson(const wire::json& reply) {
        // Absent, null and empty texts all collapse to "", so a caller cannot tell them apart.
        auto textOr = [&](const char* key) { return wire::optionalText(reply, key).value_or(QString()); };
        return {textOr("code"), textOr("desc"), textOr("dialog"), wire::optionalBool(reply, "success").value_or(false),
                textOr("traceId")};
    }
    wire::json toJson() const {
        return wire::json{{"code", wire::text(code)},
                          {"desc", wire::text(desc)},
                          {"dialog", wire::text(dialog)},
                          {"success", success},
                          {"traceId", wire::text(traceId)}};
    }
};

struct FeedbackRequest {
    QString content, email, hardwareType, imei, mergeParameters, phone, qq, sn, suggestType, sysVersion;
    // userId goes out as a JSON number; every other field goes out as text, empty ones included.
    int64_t userId = 0;
    QString username, version;
    wire::json toJson() const {
        using wire::text;
        return wire::json{{"content", text(content)},
                          {"email", text(email)},
                          {"hardwareType", text(hardwareType)},
                          {"imei", text(imei)},
                          {"mergeParameters", text(mergeParameters)},
                          {"phone", text(phone)},
                          {"qq", text(qq)},
                          {"sn", text(sn)},
                          {"suggestType", text(suggestType)},
                          {"sysVersion", text(sysVersion)},
                          {"userId", userId},
                          {"username", text(username)},
                          {"version", text(version)}};
    }
};

}  // namespace app
