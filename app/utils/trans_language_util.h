#pragma once
#include <QList>
#include <QString>

#include "models/trans_language.h"

namespace app {

// The transcription and translation language lists.
class TransLanguageUtil {
public:
    static void initialize();
    // The translation table in its order (empty until the tables are loaded).
    static const QList<TransLanguage>& translationLanguages();
    // The shown text of a label key; the key itself when the table has none.
    static QString getLocalizedLabel(const QString& key);

    // Tests only.
    static void setTranslationLanguagesForTest(QList<TransLanguage> languages);
};

}  // namespace app
