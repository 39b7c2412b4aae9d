/*
 * Implements the shared home-card controller. Registration reuses any controller already in the
 * Registry. The selected card signals only on a real change. The translation source language comes
 * from the table's first "src" entry, and the mode list is labelled from the current
 * localizations.
 */
#include "home_basic_card_logic.h"

#include "l10n/app_localizations.h"
#include "utils/trans_language_util.h"

namespace app {

// Any value other than Media yields "meeting", the same string HomeBasicCardState starts with as
// its default mode.
QString recorderModeName(RecorderMode mode) {
    return mode == RecorderMode::Media ? QStringLiteral("media") : QStringLiteral("meeting");
}

HomeBasicCardLogic::HomeBasicCardLogic(QObject* parent)
    : QObject(parent), state_(std::make_unique<HomeBasicCardState>()) {}

std::shared_ptr<HomeBasicCardLogic> HomeBasicCardLogic::ensureRegistered() {
    // Returning the existing controller means the fresh one is never built on later calls, so
    // every caller shares one state.
    if (auto existing = Registry::find<HomeBasicCardLogic>()) return existing;
    return Registry::put(std::make_shared<HomeBasicCardLogic>(), true);
}

void HomeBasicCardLogic::setSelectedCard(const QString& card) {
    // An equal value returns before the signal, so a QML binding that writes the same card back
    // causes no loop.
    if (selectedCard_ == card) return;
    selectedCard_ = card;
    emit selectedCardChanged();
}

void HomeBasicCardLogic::initTranslationSrcLanguageInfo(const QList<TransLanguage>& translationTable) {
    for (const TransLanguage& language : translationTable) {
        if (language.group != QStringLiteral("src")) continue;
        state_->setTranslationSourceCode(language.code);
        // The label is localized once here, in the interface language of this call, and does not
        // follow a later language change.
        state_->setTranslationSourceLabel(TransLanguageUtil::getLocalizedLabel(language.label));
        return;
    }
}

void HomeBasicCardLogic::initTranslationSrcLanguageInfo() {
    initTranslationSrcLanguageInfo(TransLanguageUtil::translationLanguages());
}

QList<RecorderModeState> HomeBasicCardLogic::getRecorderModeStateList() {
    const AppLocalizations& texts = AppLocalizations::current();
    return {{RecorderMode::Meeting, texts.meetingMode}, {RecorderMode::Media, texts.mediaMode}};
}

}  // namespace app
