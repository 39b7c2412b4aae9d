/*
 * Tests the theme helper's process-wide state. It covers the palette before and after buildTheme,
 * colour lookup by key, the light and dark theme data and the stored theme mode. It also checks
 * how applying a mode repaints a window and emits themeChanged. The fixture resets that state
 * before and after each test, so no test depends on another's build or mode. The desktop colour
 * preference is set through a test hook, not read from the system.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QQuickWindow>
#include <optional>

#include "preferences/pref.h"
#include "temp_home.h"
#include "utils/system_color_scheme.h"
#include "utils/theme_util.h"

using app::ThemeUtil;

namespace {

class ThemeUtilTest : public ::testing::Test {
protected:
    // Resetting at both ends guards against state left by tests outside this fixture and keeps
    // this test's state from leaking out.
    void SetUp() override { ThemeUtil::resetForTest(); }
    void TearDown() override { ThemeUtil::resetForTest(); }
};

TEST_F(ThemeUtilTest, PaletteIsEmptyUntilBuilt) {
    // Before buildTheme any key gives fully transparent black, while the theme data already falls
    // back to the toolkit defaults.
    EXPECT_EQ(ThemeUtil::getColor("white").rgba(), 0x00000000u);
    auto [light, dark] = ThemeUtil::getThemeData();
    EXPECT_EQ(light.primaryColor, app::ThemeData::toolkitLight().primaryColor);
    EXPECT_EQ(dark.scaffoldBackgroundColor, app::ThemeData::toolkitDark().scaffoldBackgroundColor);
}

TEST_F(ThemeUtilTest, NamedAndButtonColoursByKey) {
    ThemeUtil::buildTheme();
    struct Case {
        const char* key;
        quint32 argb;
    };
    // Values are ARGB as rgba() returns them, with alpha in the top byte. 0x99000A16 is the colour
    // of common_duration_text_color at partial opacity.
    const Case cases[] = {
        {"white", 0xFFFFFFFF},
        {"black", 0xFF000000},
        {"common_duration_text_color", 0xFF000A16},
        {"file_header_tip_total_front", 0x99000A16},
        {"file_table_body_filename_font", 0xE600040A},
        {"file_table_row_hover_background", 0xFFF1F7FE},
        {"auth_page_white", 0xE6FFFFFF},
        {"auth_page_hint", 0x66000A16},
        {"auth_page_divider", 0x42000A16},
        {"auth_page_input_error", 0xFFE24D51},
        {"settings_page_second_text", 0xE6000000},
        {"feedback_dialog_sure_btn_text_red", 0xFFB8C0D2},
        {"input_select_shadow", 0xFFCBE5FF},
        {"button_primary_hover_plain_background", 0x140571E7},
        {"button_info_plain_border", 0x42000A16},
        {"button_info_hover_plain_border", 0xFFBBC0C5},
        {"button_danger_hover_plain_text", 0xFFFF5E5E},
        {"button_danger_plain_background", 0xFFFFFFFF},
        // not in the palette: fully transparent, no failure
        {"no_such_key", 0x00000000},
        {"", 0x00000000},
        {"button_warning_background", 0x00000000},
    };
    for (const Case& c : cases) EXPECT_EQ(ThemeUtil::getColor(c.key).rgba(), c.argb) << c.key;
}

TEST_F(ThemeUtilTest, BuiltThemesUseTheThemeFontAndColours) {
    ThemeUtil::buildTheme();
    auto [light, dark] = ThemeUtil::getThemeData();
    EXPECT_EQ(light.fontFamily, "misans");
    EXPECT_EQ(light.primaryColor.rgba(), 0xFFB8C0D2u);
    EXPECT_EQ(light.scaffoldBackgroundColor.rgba(), 0xFFEEF1F7u);
    EXPECT_EQ(dark.fontFamily, "misans");
    EXPECT_EQ(dark.primaryColor.rgba(), 0xFF04080Fu);
    EXPECT_EQ(dark.scaffoldBackgroundColor.rgba(), 0xFF0F131Du);
    // The family actually drawn with exists on this machine (the theme's is not installed here).
    EXPECT_FALSE(ThemeUtil::fontFamily().isEmpty());
}

TEST_F(ThemeUtilTest, ThemeModeDefaultsToLightAndLeavesThePaletteAlone) {
    // Preferences live in a file under a temporary home. The themeMode key is removed so the
    // default is what gets read.
    ASSERT_FALSE(app::PrefUtil::initPref(QDir(testing_support::temporaryHome()).filePath("theme-prefs.json")));
    app::PreferenceStore::instance().remove("themeMode");
    // With no stored mode, the helper and the plain preference both read 1, the light mode.
    EXPECT_EQ(ThemeUtil::getThemeMode(), 1);
    EXPECT_EQ(app::PrefUtil::getInt("themeMode"), 1);

    ThemeUtil::buildTheme();
    // Changing the stored mode through preferences alone does not rebuild the palette, so a key
    // keeps its colour in all three modes.
    for (int mode : {1, 2, 0}) {
        app::PrefUtil::setInt("themeMode", mode);
        EXPECT_EQ(ThemeUtil::getThemeMode(), mode);
        EXPECT_EQ(ThemeUtil::getColor("button_info_hover_plain_border").rgba(), 0xFFBBC0C5u) << mode;
    }
    app::PreferenceStore::instance().close();
}

TEST_F(ThemeUtilTest, TheThemeModeDecidesTheThemeInForceAndTheWindowFollowsIt) {
    ThemeUtil::buildTheme();
    // The desktop preference is fixed to light, so system mode starts from a known state on any
    // machine.
    app::SystemColorScheme::instance()->setPrefersDarkForTest(false);
    QQuickWindow window;
    // After this call the window background follows the theme, and each step below checks
    // window.color().
    ThemeUtil::paintWindow(&window);
    int changes = 0;
    QObject::connect(ThemeUtil::instance(), &ThemeUtil::themeChanged, &window, [&] { ++changes; });

    // These are the scaffold backgrounds of the built light and dark themes.
    constexpr quint32 light = 0xFFEEF1F7, dark = 0xFF0F131D;
    struct Step {
        int mode;
        std::optional<bool> desktopDark;  // the desktop changes its preference first
        quint32 background;
    } steps[] = {
        {2, {}, dark},     {1, {}, light}, {1, true, light},  // a light choice ignores the desktop
        {0, {}, dark},                                        // following the desktop, which prefers dark now
        {0, false, light},                                    // and following its change
        {2, {}, dark},     {7, {}, light},                    // an unknown mode is the default, light
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        if (step.desktopDark) app::SystemColorScheme::instance()->setPrefersDarkForTest(*step.desktopDark);
        // A step in system mode that only changes the desktop skips applyThemeMode. That step
        // shows the theme following the desktop change by itself.
        if (step.mode != 0 || !step.desktopDark) ThemeUtil::applyThemeMode(step.mode);
        EXPECT_EQ(ThemeUtil::scaffoldBackgroundColor().rgba(), step.background);
        EXPECT_EQ(ThemeUtil::isDark(), step.background == dark);
        EXPECT_EQ(window.color().rgba(), step.background);
    }
    // Seven steps give six signals. The step {1, true, light} keeps the theme light, so it emits
    // nothing. Each of the other steps switches between light and dark.
    EXPECT_EQ(changes, 6);
}

}  // namespace
