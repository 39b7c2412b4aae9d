#include "log_mask.h"

#include <QRegularExpression>
#include <QSet>

#include "depth_limited_json.h"

namespace account {
namespace {
// Keys whose values never reach a log, whatever their letter case: these names, and every name
// that holds one of kSecretWords ("accessToken", "refresh_token", "AccessKeySecret" ...).
const QSet<QString>& secretKeys() {
    static const QSet<QString> keys = {
        "mcode",         "session",       "sign",       "accesskeyid",   "signature",     "x-session",
        "new-signature", "authorization", "encryptpwd", "encryptnewpwd", "code_verifier",
    };
    return keys;
}
const char* const kSecretWords[] = {"token", "password", "secret"};

QString exactKeyAlternatives() {
    QStringList escaped;
    for (const QString& key : secretKeys()) escaped << QRegularExpression::escape(key);
    return escaped.join('|');
}

QString wordAlternatives() {
    QStringList words;
    for (const char* word : kSecretWords) words << QString::fromLatin1(word);
    return words.join('|');
}

// A text value that holds JSON itself ("{\"token\": ...}"): parsed and masked as JSON, then
// written back as text; any other text masked as free text is.
std::string maskedString(const std::string& value) {
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (value[first] == '{' || value[first] == '[')) {
        const nlohmann::ordered_json inner = DepthLimitedJson::parse(value.data(), value.data() + value.size());
        if (inner.is_structured())
            return LogMask::maskJson(inner).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return LogMask::maskText(QString::fromStdString(value)).toStdString();
}
}  // namespace

bool LogMask::isSecretKey(const QString& key) {
    const QString lower = key.toLower();
    if (secretKeys().contains(lower)) return true;
    for (const char* word : kSecretWords)
        if (lower.contains(QLatin1String(word))) return true;
    return false;
}

QString LogMask::maskValue(const QString&) { return QString::fromLatin1(kMask); }

nlohmann::ordered_json LogMask::maskJson(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto& [key, item] : value.items()) {
            if (isSecretKey(QString::fromStdString(key)) && !item.is_null())
                out[key] = kMask;
            else
                out[key] = maskJson(item);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& item : value) out.push_back(maskJson(item));
        return out;
    }
    if (value.is_string()) return maskedString(value.get_ref<const std::string&>());
    return value;
}

QString LogMask::maskText(const QString& text) {
    static const QString exact = exactKeyAlternatives();
    static const QString words = wordAlternatives();
    // A key as a query, form or header names it, and as a JSON key (inside its quotes).
    static const QString bareKey = "(?:" + exact + "|[\\w.-]*(?:" + words + ")[\\w.-]*)";
    static const QString quotedKey = "(?:" + exact + "|[^\"\\\\]*(?:" + words + ")[^\"\\\\]*)";
    // key=value in a query or form; key: value in a header line; "key":"value" (or a number) in
    // JSON text, also when the text ends inside the value (a body cut for the log); \"key\":\"value\"
    // in JSON held in a JSON text value, at any level of escaping.
    static const QRegularExpression query("(?i)(\\b" + bareKey + "=)[^&\\s\"']*");
    static const QRegularExpression header("(?i)\\b(" + bareKey + "(?:\\s*:\\s*|\\s+=\\s+))[^\\r\\n]+");
    static const QRegularExpression json("(?i)(\"" + quotedKey +
                                         "\"\\s*:\\s*)(?:\"(?:[^\"\\\\]|\\\\.)*(?:\"|\\\\?\\z)|-?\\d[\\w.+-]*)");
    static const QRegularExpression escapedJson("(?i)(\\\\+\"" + quotedKey +
                                                "\\\\+\"\\s*:\\s*\\\\+\")[^\"]*?(?=\\\\+\"|\\z)");
    QString out = text;
    out.replace(json, QStringLiteral("\\1\"") + kMask + "\"");
    out.replace(escapedJson, QStringLiteral("\\1") + kMask);
    out.replace(header, QStringLiteral("\\1") + kMask);
    out.replace(query, QStringLiteral("\\1") + kMask);
    return out;
}

}  // namespace account
