/*
 * Reads one language entry from a JSON object and writes it back as a variant map. The entry is
 * refused when code, label key or group is not text, or when a given language_type is not a whole
 * number.
 */
#include "trans_language.h"

#include <cmath>

namespace app {

std::optional<TransLanguage> TransLanguage::fromJson(const QJsonObject& object) {
    const QJsonValue code = object.value("code");
    const QJsonValue label = object.value("i18n_key");
    const QJsonValue group = object.value("group");
    if (!code.isString() || !label.isString() || !group.isString()) return std::nullopt;
    TransLanguage language{code.toString(), label.toString(), group.toString(), std::nullopt};
    if (object.contains("language_type")) {
        const QJsonValue type = object.value("language_type");
        // JSON numbers are doubles: only a whole number is a type number.
        if (!type.isDouble() || std::trunc(type.toDouble()) != type.toDouble()) return std::nullopt;
        language.languageType = type.toInt();
    }
    return language;
}

QVariantMap TransLanguage::toJson() const {
    QVariantMap map{{"code", code}, {"label", label}, {"group", group}};
    // The label key i18n_key comes back out as label; an unset type leaves the key out rather than
    // writing a null.
    if (languageType) map.insert("languageType", *languageType);
    return map;
}

}  // namespace app
