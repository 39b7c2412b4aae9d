#include "theme_util.h"

#include "preferences/pref.h"

namespace app {

int ThemeUtil::getThemeMode() {
    if (auto stored = PrefUtil::getInt("themeMode")) return int(*stored);
    PrefUtil::setInt("themeMode", 1);
    return 1;
}

void ThemeUtil::buildTheme() {}

}  // namespace app
