/*
 * Builds the transcription chooser's three tabs from the transcription table by group prefix, with
 * entries_ holding the same entries for lookup. start picks the starting language, and rows
 * follows the selected tab. Any change of the current language also announces new rows.
 */
#include "transcribe_dropdown_logic.h"

#include "utils/trans_language_util.h"

namespace app {

TranscribeDropdownLogic::TranscribeDropdownLogic(QObject* parent) : LanguageDropdownLogic(parent) {
    // The rows carry a selected flag drawn from the current language, so they must be redrawn
    // whenever it changes.
    connect(this, &LanguageDropdownLogic::currentChanged, this, &TranscribeDropdownLogic::rowsChanged);
}

void TranscribeDropdownLogic::start(const QString& initialGroup, const QString& initialCode,
                                    const QVariant& initialLanguageType) {
    // Clearing every list makes start repeatable without duplicating rows.
    chinese_.clear();
    foreign_.clear();
    ethnic_.clear();
    entries_.clear();
    const QList<TransLanguage>& table = TransLanguageUtil::transcribeLanguages();
    for (int id = 0; id < table.size(); ++id) {
        const TransLanguage& language = table.at(id);
        // Prefixes are tested in this order, so a group matching several goes to the first tab
        // that matches.
        QList<Entry>* tab = language.group.startsWith(kChinese)   ? &chinese_
                            : language.group.startsWith(kForeign) ? &foreign_
                            : language.group.startsWith(kEthnic)  ? &ethnic_
                                                                  : nullptr;
        // Entries of other groups join neither list, so they cannot be picked; ids stay table
        // positions and may have gaps.
        if (!tab) continue;
        tab->append({id, language});
        entries_.append({id, language});
    }

    // The default is the first Chinese entry, or -1 (no language) when that tab is empty.
    int startId = chinese_.isEmpty() ? -1 : chinese_.first().id;
    if (!initialGroup.isEmpty() && !initialCode.isEmpty()) {
        // The given group is kept as is; a name that is no tab makes rows fall back to the Chinese
        // list.
        selectedTab_ = initialGroup;
        // A null or invalid type becomes nullopt, which matches only entries without a
        // languageType.
        const std::optional<int> type = initialLanguageType.isValid() && !initialLanguageType.isNull()
                                            ? std::optional<int>(initialLanguageType.toInt())
                                            : std::nullopt;
        bool found = false;
        for (const QList<Entry>* list : {&chinese_, &foreign_, &ethnic_}) {
            for (const Entry& e : *list) {
                // Both code and type must match. The same code with a different type is passed
                // over, and no match keeps the default start.
                if (e.language.code != initialCode || e.language.languageType != type) continue;
                startId = e.id;
                found = true;
                break;
            }
            if (found) break;
        }
    } else {
        selectedTab_ = kChinese;
    }
    // Setting -1 clears the current language, so reportStart will then report nothing.
    setCurrent(startId);
}

void TranscribeDropdownLogic::selectTab(const QString& tab) {
    // Switching tabs leaves the current language alone; only the listed rows change.
    if (tab == selectedTab_) return;
    selectedTab_ = tab;
    emit rowsChanged();
}

QVariantList TranscribeDropdownLogic::rows() const {
    if (selectedTab_ == kForeign) return rowsOf(foreign_);
    if (selectedTab_ == kEthnic) return rowsOf(ethnic_);
    return rowsOf(chinese_);
}

}  // namespace app
