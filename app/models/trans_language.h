#pragma once
// One transcription or translation language of the language tables.
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace app {

struct TransLanguage {
    QString code;                     // the code the services and the records use
    QString label;                    // the label key, replaced by its shown text by a chooser
    QString group;                    // "chinese..", "foreign..", "ethnic.." or, in translation, "src"
    std::optional<int> languageType;  // the speech service's type number for the code

    // One object of a language asset; nothing when a required key is missing or mistyped.
    static std::optional<TransLanguage> fromJson(const QJsonObject& object);
    // "code", "label", "group" and, when set, "languageType".
    QVariantMap toJson() const;
};

}  // namespace app
