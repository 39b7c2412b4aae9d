#include "settings_style.h"

#include "utils/theme_util.h"

namespace app {

SettingsStyle* SettingsStyle::create(QQmlEngine*, QJSEngine*) {
    static SettingsStyle* style = new SettingsStyle;  // lives for the process
    QQmlEngine::setObjectOwnership(style, QQmlEngine::CppOwnership);
    return style;
}

QColor SettingsStyle::pageText(const QString& key, bool dark) {
    QColor color = ThemeUtil::getColor(key);
    if (!dark || color.lightnessF() > 0.4) return color;
    // The same alpha on white text.
    return QColor::fromRgbF(1, 1, 1, color.alphaF() * 0.9);
}

}  // namespace app
