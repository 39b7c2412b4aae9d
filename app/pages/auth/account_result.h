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
// A text field of the result's JSON "data"; empty when absent.
inline QString dataText(const QVariantMap& result, const char* key) {
    const QJsonObject data = QJsonDocument::fromJson(result.value("data").toString().toUtf8()).object();
    return data.value(QLatin1String(key)).toString();
}

}  // namespace app::account_result
