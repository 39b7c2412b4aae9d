#pragma once
// Hides secrets in text meant for a log: values of sensitive JSON keys, query parameters and
// header lines. Shared by the account client and the application's HTTP client.
#include <QString>
#include <nlohmann/json.hpp>

namespace account {

class LogMask {
public:
    static constexpr const char* kMask = "******";
    // True for keys whose values never reach a log (case-insensitive).
    static bool isSecretKey(const QString& key);
    // A copy with every secret value (at any depth) replaced by the mask.
    static nlohmann::ordered_json maskJson(const nlohmann::ordered_json& value);
    // Masks "key=value" query pairs, "key: value" header lines and "key": value JSON pairs whose
    // key is secret, also inside error texts that repeat an address. A JSON pair's value is masked
    // whatever its shape (text, number, array, object, cut short), at any level of escaping, and
    // the key is read with its escapes ("acc\u0065ssToken" is "accessToken").
    static QString maskText(const QString& text);
    // A text taken from a reply: masked as JSON when it holds JSON, else as maskText masks.
    static QString maskReplyText(const QString& text);
    // The secret in the middle: first and last two characters kept for long values.
    static QString maskValue(const QString& value);
};

}  // namespace account
