#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "models/trans_language.h"

namespace app {

// The transcription and translation language tables, loaded once from the library's JSON assets
// and kept for the whole process.
class TransLanguageUtil {
public:
    static inline const QString kTranscribeAsset = QStringLiteral(":/assets/jsons/transcribe_language.json");
    static inline const QString kTranslationAsset = QStringLiteral(":/assets/jsons/translation_language.json");

    // Loads both tables unless they are loaded already. Gives an error naming the asset that is
    // missing or malformed; the tables then count as not loaded, so a later call reads them again.
    static std::optional<QString> initialize();
    static bool isLoaded();

    // The tables in their order (empty until loaded).
    static const QList<TransLanguage>& transcribeLanguages();
    static const QList<TransLanguage>& translationLanguages();

    // The transcription entries of one picker tab, by the start of their group.
    static QList<TransLanguage> getChineseTransLanguages();
    static QList<TransLanguage> getForeignTransLanguages();
    static QList<TransLanguage> getEthnicTransLanguages();
    static QList<TransLanguage> filterLanguages(const QList<TransLanguage>& list, const QString& prefix);

    // The shown text of a label key; the key itself when the table has none.
    static QString getLocalizedLabel(const QString& key);

    // Tests only.
    static void setTranslationLanguagesForTest(QList<TransLanguage> languages);
    static void setAssetPathsForTest(const QString& transcribe, const QString& translation);
    static void resetForTest();
};

}  // namespace app
