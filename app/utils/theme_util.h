#pragma once
// Theme mode and palette.
namespace app {

class ThemeUtil {
public:
    // The stored "themeMode", or 1 (light) when none is stored (then 1 is stored).
    static int getThemeMode();
    // Builds the theme data and the palette.
    static void buildTheme();
};

}  // namespace app
