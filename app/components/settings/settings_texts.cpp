/*
 * Provides the settings texts as one process-wide singleton, plus the lists that gather them.
 */
#include "settings_texts.h"

namespace app {

SettingsTexts* SettingsTexts::create(QQmlEngine*, QJSEngine*) {
    static SettingsTexts* texts = new SettingsTexts;  // lives for the process
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

QStringList SettingsTexts::sectionTitles() {
    // This order fixes the indexes that sectionIndex returns.
    return {accountTitle(), transferTitle(), helpTitle(), feedbackTitle(), updateTitle(), aboutTitle()};
}

QStringList SettingsTexts::feedbackTypes() {
    return {QStringLiteral("功能问题"), QStringLiteral("使用效果"), QStringLiteral("产品建议"),
            QStringLiteral("其他反馈")};
}

}  // namespace app
