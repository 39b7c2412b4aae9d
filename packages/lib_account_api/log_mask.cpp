#include "log_mask.h"

#include <QRegularExpression>
#include <QSet>

namespace account {
namespace {
const QSet<QString>& secretKeys() {
    static const QSet<QString> keys = {
        "password",      "mcode",        "session",       "sign",          "accesskeysecret", "accesskeyid",
        "signature",     "token",        "x-session",     "new-signature", "authorization",   "encryptpwd",
        "encryptnewpwd", "access_token", "code_verifier", "secret",
    };
    return keys;
}

QString alternatives() {
    QStringList escaped;
    for (const QString& key : secretKeys()) escaped << QRegularExpression::escape(key);
    return escaped.join('|');
}
}  // namespace

bool LogMask::isSecretKey(const QString& key) { return secretKeys().contains(key.toLower()); }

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
    return value;
}

QString LogMask::maskText(const QString& text) {
    static const QString keys = alternatives();
    // key=value in a query or form; key: value in a header line; "key":"value" in JSON text, also
    // when the text ends inside the value (a body cut for the log).
    static const QRegularExpression query("(?i)(\\b(?:" + keys + ")=)[^&\\s\"']*");
    static const QRegularExpression header("(?i)\\b((?:" + keys + ")(?:\\s*:\\s*|\\s+=\\s+))[^\\r\\n]+");
    static const QRegularExpression json("(?i)(\"(?:" + keys + ")\"\\s*:\\s*)\"(?:[^\"\\\\]|\\\\.)*(?:\"|\\\\?\\z)");
    QString out = text;
    out.replace(json, QStringLiteral("\\1\"") + kMask + "\"");
    out.replace(header, QStringLiteral("\\1") + kMask);
    out.replace(query, QStringLiteral("\\1") + kMask);
    return out;
}

}  // namespace account
