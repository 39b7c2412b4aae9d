#pragma once
// Reading the account facade's result maps, shared by the login and registration pages.
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace app::account_result {

inline const QString kNoNetwork = QStringLiteral("网络连接失败，请检查网络");

inline bool isSuccess(const QVariantMap& result) { return result.value("code").toString() == "000000"; }
inline QString code(const QVariantMap& result) { return result.value("code").toString(); }
inline QString desc(const QVariantMap& result) { return result.value("desc").toString(); }

inline const QString kServiceFailed = QStringLiteral("服务异常，请稍后重试");
// What a failed call tells the user. The service's own "desc" when it answered with one; the network
// message when it could not be reached (no answer: "-1", or an HTTP status, whose body is no text
// for a user); a plain notice for a reply that could not be read or carried no text.
inline QString failureText(const QVariantMap& result) {
    const QString failure = code(result);
    bool numeric = false;
    const int status = failure.toInt(&numeric);
    if (failure == QLatin1String("-1") || (numeric && failure.size() == 3 && status >= 100 && status < 600))
        return kNoNetwork;
    const QString text = desc(result).trimmed();
    if (failure == QLatin1String("9999") || text.isEmpty()) return kServiceFailed;
    return text;
}
// A text field of the result's JSON "data"; empty when absent.
inline QString dataText(const QVariantMap& result, const char* key) {
    const QJsonObject data = QJsonDocument::fromJson(result.value("data").toString().toUtf8()).object();
    return data.value(QLatin1String(key)).toString();
}

}  // namespace app::account_result
