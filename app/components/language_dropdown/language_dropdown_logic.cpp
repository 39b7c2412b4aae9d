/*
 * Implements the chooser base. setCurrent resolves an id through a linear search and keeps the
 * language copy and its id in step. choose and reportStart send toVariant maps through changed,
 * and rowsOf builds the panel rows with their selected flag.
 */
#include "language_dropdown_logic.h"

#include "utils/trans_language_util.h"

namespace app {

QString LanguageDropdownLogic::currentLabel() const {
    return current_ ? TransLanguageUtil::getLocalizedLabel(current_->label) : QString();
}

void LanguageDropdownLogic::reportStart() {
    // The flag is set before the language check, so a chooser that starts with no language never
    // reports a start later.
    if (startReported_) return;
    startReported_ = true;
    if (current_) emit changed(toVariant(*current_));
}

void LanguageDropdownLogic::choose(int id) {
    const Entry* picked = entry(id);
    if (!picked) return;
    // setCurrent emits currentChanged even when the id is already shown; then the pick is
    // reported.
    setCurrent(id);
    emit changed(toVariant(picked->language));
}

QVariantMap LanguageDropdownLogic::toVariant(const TransLanguage& language) {
    return {{"code", language.code},
            {"label", TransLanguageUtil::getLocalizedLabel(language.label)},
            {"labelKey", language.label},
            {"group", language.group},
            {"languageType", language.languageType ? QVariant(*language.languageType) : QVariant()}};
}

void LanguageDropdownLogic::setCurrent(int id) {
    const Entry* found = entry(id);
    current_ = found ? std::optional<TransLanguage>(found->language) : std::nullopt;
    // An unknown id clears both the language and the id, so currentId is -1 exactly when there is
    // no language.
    currentId_ = found ? id : -1;
    emit currentChanged();
}

const LanguageDropdownLogic::Entry* LanguageDropdownLogic::entry(int id) const {
    // The first entry with the id wins; ids are table positions, so duplicates do not arise from
    // one table.
    for (const Entry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

QVariantList LanguageDropdownLogic::rowsOf(const QList<Entry>& entries, bool byCode) const {
    QVariantList rows;
    for (const Entry& e : entries)
        rows.append(
            QVariantMap{{"id", e.id},
                        {"code", e.language.code},
                        {"label", TransLanguageUtil::getLocalizedLabel(e.language.label)},
                        {"selected", byCode ? (current_ && e.language.code == current_->code) : e.id == currentId_}});
    return rows;
}

}  // namespace app
