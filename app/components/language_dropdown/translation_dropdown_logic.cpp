/*
 * Fills the translation chooser from the translation table; each entry keeps its table index as
 * its id, and entries grouped "src" are skipped.
 */
#include "translation_dropdown_logic.h"

#include "utils/trans_language_util.h"

namespace app {

TranslationDropdownLogic::TranslationDropdownLogic(QObject* parent) : LanguageDropdownLogic(parent) {
    // A new current language re-emits rowsChanged, so QML reads the rows again and their highlight
    // follows.
    connect(this, &LanguageDropdownLogic::currentChanged, this, &TranslationDropdownLogic::rowsChanged);
}

void TranslationDropdownLogic::start(const QString& initialCode) {
    entries_.clear();
    const QList<TransLanguage>& table = TransLanguageUtil::translationLanguages();
    for (int id = 0; id < table.size(); ++id)
        if (table.at(id).group != QStringLiteral("src")) entries_.append({id, table.at(id)});
    // -1 when the table is empty or holds only "src" entries.
    int startId = entries_.isEmpty() ? -1 : entries_.first().id;
    if (!initialCode.isEmpty()) {
        for (const Entry& e : entries_) {
            if (e.language.code != initialCode) continue;
            startId = e.id;
            break;
        }
    }
    setCurrent(startId);
}

}  // namespace app
