/*
 * Strict readers turn the service's result JSON into records and back. The ast_json helpers check
 * one value's presence, type and range and throw AstParseError naming the key. The fromJson
 * methods nest from the message down to the result and its ws and cw entries, so the first bad
 * field anywhere aborts the whole message. toJson writes the records back in a fixed key order,
 * which ast_message.cpp uses when logging results.
 */
#include "ast_response.h"

#include <cmath>

namespace app {
namespace ast_json {

const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // find rather than at, so a missing key gets an error that names the key.
    if (it == object.end()) throw AstParseError(std::string("missing key \"") + key + "\"");
    return *it;
}

QString text(const nlohmann::json& value, const char* key) {
    if (!value.is_string()) throw AstParseError(std::string("\"") + key + "\" is not a string");
    // get_ref reads the stored string without copying it first; fromStdString decodes it as UTF-8.
    return QString::fromStdString(value.get_ref<const std::string&>());
}

int64_t integer(const nlohmann::json& value, const char* key) {
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        uint64_t u = value.get<uint64_t>();
        if (u > uint64_t(INT64_MAX)) throw AstParseError(std::string("\"") + key + "\" is out of range");
        return int64_t(u);
    }
    if (value.is_number_float()) {
        // The fraction is cut toward zero: 12.9 gives 12 and -12.9 gives -12.
        double d = std::trunc(value.get<double>());
        // [-2^63, 2^63): converting anything outside (or NaN) would be undefined.
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            throw AstParseError(std::string("\"") + key + "\" is out of range");
        return int64_t(d);
    }
    throw AstParseError(std::string("\"") + key + "\" is not a number");
}

double real(const nlohmann::json& value, const char* key) {
    if (!value.is_number()) throw AstParseError(std::string("\"") + key + "\" is not a number");
    double d = value.get<double>();
    // Infinity and NaN are refused, so every stored real is finite.
    if (!std::isfinite(d)) throw AstParseError(std::string("\"") + key + "\" is out of range");
    return d;
}

}  // namespace ast_json

using namespace ast_json;

namespace {

void requireObject(const nlohmann::json& json, const char* what) {
    if (!json.is_object()) throw AstParseError(std::string(what) + " is not an object");
}

// An optional key: absent or null reads as none.
const nlohmann::json* optionalKey(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // A null counts as absent, so `"dst": null` leaves dst unset rather than failing the string
    // check.
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

AstStructCwResponse AstStructCwResponse::fromJson(const nlohmann::json& json) {
    requireObject(json, "cw entry");
    AstStructCwResponse r;
    r.sc = real(required(json, "sc"), "sc");
    r.w = text(required(json, "w"), "w");
    r.wp = text(required(json, "wp"), "wp");
    r.rl = text(required(json, "rl"), "rl");
    r.wb = integer(required(json, "wb"), "wb");
    r.wc = real(required(json, "wc"), "wc");
    r.we = integer(required(json, "we"), "we");
    return r;
}

nlohmann::ordered_json AstStructCwResponse::toJson() const {
    return {
        {"sc", sc}, {"w", w.toStdString()}, {"wp", wp.toStdString()}, {"rl", rl.toStdString()}, {"wb", wb}, {"wc", wc},
        {"we", we}};
}

AstStructWsResponse AstStructWsResponse::fromJson(const nlohmann::json& json) {
    requireObject(json, "ws entry");
    AstStructWsResponse r;
    const nlohmann::json& cw = required(json, "cw");
    if (!cw.is_array()) throw AstParseError("\"cw\" is not a list");
    // Every cw entry must parse; an empty list gives an empty cw.
    for (const auto& entry : cw) r.cw.append(AstStructCwResponse::fromJson(entry));
    r.wb = integer(required(json, "wb"), "wb");
    r.we = integer(required(json, "we"), "we");
    return r;
}

nlohmann::ordered_json AstStructWsResponse::toJson() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& c : cw) list.push_back(c.toJson());
    return {{"cw", list}, {"wb", wb}, {"we", we}};
}

AstResultResponse AstResultResponse::fromJson(const nlohmann::json& json) {
    requireObject(json, "\"result\"");
    AstResultResponse r;
    if (auto* v = optionalKey(json, "bg")) r.bg = integer(*v, "bg");
    if (auto* v = optionalKey(json, "ls")) {
        // There is no coercion: `"ls": 1` or `"ls": "true"` throws.
        if (!v->is_boolean()) throw AstParseError("\"ls\" is not a boolean");
        r.ls = v->get<bool>();
    }
    if (auto* v = optionalKey(json, "sn")) r.sn = integer(*v, "sn");
    if (auto* v = optionalKey(json, "type")) r.type = integer(*v, "type");
    if (auto* v = optionalKey(json, "ed")) r.ed = integer(*v, "ed");
    // A present but empty ws gives an empty list, unlike an absent ws, which stays nullopt;
    // transcriptText returns "" for both.
    if (auto* v = optionalKey(json, "ws")) {
        if (!v->is_array()) throw AstParseError("\"ws\" is not a list");
        QList<AstStructWsResponse> ws;
        for (const auto& entry : *v) ws.append(AstStructWsResponse::fromJson(entry));
        r.ws = std::move(ws);
    }
    if (auto* v = optionalKey(json, "dst")) r.dst = text(*v, "dst");
    if (auto* v = optionalKey(json, "src")) r.src = text(*v, "src");
    // The flag is read as text, so a numeric 1 throws.
    if (auto* v = optionalKey(json, "is_paragraph_end")) r.isParagraphEnd = text(*v, "is_paragraph_end");
    return r;
}

nlohmann::ordered_json AstResultResponse::toJson() const {
    // j starts as an object, so a result with no keys dumps as {} rather than null.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (bg) j["bg"] = *bg;
    if (ls) j["ls"] = *ls;
    if (sn) j["sn"] = *sn;
    if (type) j["type"] = *type;
    if (ed) j["ed"] = *ed;
    if (ws) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& w : *ws) list.push_back(w.toJson());
        j["ws"] = list;
    }
    if (dst) j["dst"] = dst->toStdString();
    if (src) j["src"] = src->toStdString();
    if (isParagraphEnd) j["is_paragraph_end"] = isParagraphEnd->toStdString();
    return j;
}

// All five keys are required, including the result object, even when that object is empty.
AstBaseResponse AstBaseResponse::fromJson(const nlohmann::json& json) {
    requireObject(json, "the message");
    AstBaseResponse r;
    r.action = text(required(json, "action"), "action");
    r.contextId = text(required(json, "contextId"), "contextId");
    r.result = AstResultResponse::fromJson(required(json, "result"));
    r.sessionId = text(required(json, "sessionId"), "sessionId");
    r.type = text(required(json, "type"), "type");
    return r;
}

nlohmann::ordered_json AstBaseResponse::toJson() const {
    return {{"action", action.toStdString()},
            {"contextId", contextId.toStdString()},
            {"result", result.toJson()},
            {"sessionId", sessionId.toStdString()},
            {"type", type.toStdString()}};
}

}  // namespace app
