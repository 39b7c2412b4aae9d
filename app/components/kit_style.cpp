/*
 * Builds the style singleton once for the process and makes each font token from the theme's
 * family at the given pixel size and weight.
 */
#include "kit_style.h"

#include "utils/theme_util.h"

namespace app {

KitStyle* KitStyle::create(QQmlEngine*, QJSEngine*) {
    static KitStyle* style = new KitStyle;  // lives for the process
    QQmlEngine::setObjectOwnership(style, QQmlEngine::CppOwnership);
    return style;
}

QFont KitStyle::font(int pixelSize, QFont::Weight weight) {
    QFont f(ThemeUtil::fontFamily());
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

}  // namespace app
