/*
 * Holds the process-wide theme state: the light and dark theme descriptions, a palette of named
 * colours and whether dark is in force. buildTheme fills the themes and the palette from the
 * tables below. Until it runs, getThemeData gives the toolkit defaults and getColor gives
 * transparent. applyThemeMode decides dark or light from the mode, asking SystemColorScheme for
 * mode 0, and emits themeChanged only when that decision flips. QML properties and painted windows
 * read the theme through currentTheme.
 */
#include "theme_util.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <optional>

#include "preferences/pref.h"
#include "system_color_scheme.h"

namespace app {
namespace {

// The theme's own family; it is not installed on every machine.
const QString kThemeFont = QStringLiteral("misans");
// Families that draw both Latin and Chinese text, tried in this order when the theme's is missing.
const QStringList kFallbackFonts = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")};

// The defaults mean nothing built, mode 1 and light in force; resetForTest returns to exactly this
// state.
struct ThemeState {
    std::optional<ThemeData> light;
    std::optional<ThemeData> dark;
    QHash<QString, QColor> palette;
    int themeMode = 1;
    bool darkInForce = false;
};

ThemeState& state() {
    static ThemeState s;
    return s;
}

// The value is a QRgb, with alpha in the top byte.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// Named colours of screens and controls.
const std::pair<const char*, quint32> kNamedColors[] = {
    {"white", 0xFFFFFFFF},
    {"black", 0xFF000000},
    {"common_duration_text_color", 0xFF000A16},
    {"home_device_card_background", 0xFFFFFFFF},
    {"home_device_card_title_font", 0xFF00040A},
    {"home_device_card_check_font", 0xFF0571E7},
    {"home_trans_card_title_font", 0xFF00040A},
    {"home_trans_card_start_font", 0xFFFFFFFF},
    {"home_trans_card_assistant_title_bg", 0xFFCBE5FF},
    {"home_trans_card_recorder_mode_font", 0xFF00040A},
    {"file_background", 0xFFFFFFFF},
    {"file_header_button_checked_font", 0xFF0571E7},
    {"file_header_button_checked_background", 0xFFEFF7FF},
    {"file_header_button_not_checked_font", 0xFF00040A},
    {"file_header_button_not_checked_background", 0xFFF5F6F9},
    {"file_header_tip_total_front", 0x99000A16},
    {"file_table_header_background", 0xFFF2F2FB},
    {"file_table_body_filename_font", 0xE600040A},
    {"file_table_body_summary_font", 0x99000A16},
    {"file_table_body_duration_font", 0x99000A16},
    {"file_table_body_update_time_font", 0x99000A16},
    {"file_table_row_background", 0xFFFFFFFF},
    {"file_table_row_hover_background", 0xFFF1F7FE},
    {"record_record_mode_background", 0xFFE8F4FF},
    {"record_record_body_background", 0xFFF3F5F9},
    {"record_column_strip_background", 0xFFF5F5F5},  // the toolkit's light grey
    {"auth_page_gray", 0x99000A16},
    {"auth_page_black", 0xE600040A},
    {"auth_page_blue", 0xFF0571E7},
    {"auth_page_white", 0xE6FFFFFF},
    {"auth_page_card_bg", 0xFFFFFFFF},
    {"auth_page_input_border", 0xFFDCDCDC},
    {"auth_page_hint", 0x66000A16},
    {"auth_page_divider", 0x42000A16},
    {"auth_page_input_error", 0xFFE24D51},
    {"settings_page_title_text", 0xFF000000},
    {"settings_page_second_text", 0xE6000000},
    {"settings_page_divider", 0xFFE0E3E8},
    {"settings_page_blue", 0xFF298EEC},
    {"settings_page_blue_text", 0xFF0571E7},
    {"settings_page_blue_border", 0xFF2F91EC},
    {"settings_page_gray_border", 0xFF000A16},
    {"settings_page_nav_text", 0xFF00040A},
    {"settings_page_nav_select_text", 0xFF0571E7},
    {"feedback_dialog_title_text", 0xFF00040A},
    {"feedback_dialog_second_title_text", 0xFF00040A},
    {"feedback_dialog_item_select_bg", 0xFFEFF7FF},
    {"feedback_dialog_item_select_border", 0xFF0571E7},
    {"feedback_dialog_item_unselect_bg", 0xFFF5F6F9},
    {"feedback_dialog_item_hover_bg", 0xFFEFF7FF},
    {"feedback_dialog_item_text_color", 0xFF00040A},
    {"feedback_dialog_item_select_text_color", 0xFF0571E7},
    {"feedback_dialog_cancel_btn_bg", 0xFFE7E7E7},
    {"feedback_dialog_sure_btn_bg", 0xFF0571E7},
    {"feedback_dialog_sure_btn_text", 0xFFFFFFFF},
    {"feedback_dialog_sure_btn_text_red", 0xFFB8C0D2},
    {"icon_hover_color", 0xFF0571E7},
    {"input_hover_border", 0xFF0571E7},
    {"input_select_shadow", 0xFFCBE5FF},
};

// Button colours: one row per key suffix, the columns are the types primary, info and danger.
const char* const kButtonTypes[] = {"primary", "info", "danger"};
// colors is indexed in the order of kButtonTypes: column 0 is primary, 1 is info and 2 is danger.
struct ButtonRow {
    const char* suffix;
    quint32 colors[3];
};
// Twelve rows times three types give 36 keys; for example, row hover_plain_text with type info
// gives "button_info_hover_plain_text".
const ButtonRow kButtonColors[] = {
    {"background", {0xFF0571E7, 0xFFE7E7E7, 0xFFE24D51}},
    {"border", {0xFF0571E7, 0xFFE7E7E7, 0xFFE24D51}},
    {"text", {0xFFFFFFFF, 0xE600040A, 0xFFFFFFFF}},
    {"plain_background", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"plain_border", {0xFF0571E7, 0x42000A16, 0xFFE24D51}},
    {"plain_text", {0xFF0571E7, 0xE600040A, 0xFFE24D51}},
    {"hover_background", {0xFF2F91EC, 0xFFD0D4D9, 0xFFFF5E5E}},
    {"hover_border", {0xFF2F91EC, 0xFFD0D4D9, 0xFFFF5E5E}},
    {"hover_text", {0xFFFFFFFF, 0xE600040A, 0xFFFFFFFF}},
    {"hover_plain_background", {0x140571E7, 0xFFF5F6F9, 0xFFFFFFFF}},
    {"hover_plain_border", {0xFF2F91EC, 0xFFBBC0C5, 0xFFFF5E5E}},
    {"hover_plain_text", {0xFF2F91EC, 0xE600040A, 0xFFFF5E5E}},
};

}  // namespace

ThemeData ThemeData::toolkitLight() { return {QString(), QColor(0x21, 0x96, 0xF3), QColor(0xFA, 0xFA, 0xFA)}; }

ThemeData ThemeData::toolkitDark() { return {QString(), QColor(0x21, 0x21, 0x21), QColor(0x30, 0x30, 0x30)}; }

ThemeUtil* ThemeUtil::instance() {
    static ThemeUtil* util = new ThemeUtil;  // lives for the process
    return util;
}

// The QML singleton factory; CppOwnership keeps the engine from deleting the process-wide
// instance.
ThemeUtil* ThemeUtil::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void ThemeUtil::buildTheme() {
    ThemeState& s = state();
    // Emits no themeChanged; readers see the built themes on their next read.
    s.light = ThemeData{kThemeFont, argb(0xFFB8C0D2), argb(0xFFEEF1F7)};
    s.dark = ThemeData{kThemeFont, argb(0xFF04080F), argb(0xFF0F131D)};
    // Cleared first so a second build replaces every entry. Later inserts overwrite a key already
    // present, so a button key would win over a named colour with the same key.
    s.palette.clear();
    for (const auto& [key, value] : kNamedColors) s.palette.insert(QString::fromLatin1(key), argb(value));
    for (int t = 0; t < 3; ++t)
        for (const ButtonRow& row : kButtonColors)
            s.palette.insert(QStringLiteral("button_%1_%2").arg(kButtonTypes[t], row.suffix), argb(row.colors[t]));
}

std::pair<ThemeData, ThemeData> ThemeUtil::getThemeData() {
    const ThemeState& s = state();
    // value_or keeps readers working before buildTheme; these defaults carry an empty font family.
    return {s.light.value_or(ThemeData::toolkitLight()), s.dark.value_or(ThemeData::toolkitDark())};
}

int ThemeUtil::getThemeMode() {
    // Reading can write: when no mode is stored, 1 is stored, so the preference exists afterwards.
    if (auto stored = PrefUtil::getInt("themeMode")) return int(*stored);
    PrefUtil::setInt("themeMode", 1);
    return 1;
}

// An unknown or misspelt key gives transparent, which draws nothing rather than failing.
QColor ThemeUtil::getColor(const QString& key) { return state().palette.value(key, QColor(Qt::transparent)); }

QString ThemeUtil::buttonColorKey(const QString& type, bool hovered, bool plain, const QString& part) {
    // Example: ("primary", true, true, "text") gives "button_primary_hover_plain_text", the key
    // buildTheme makes from the row hover_plain_text.
    return QStringLiteral("button_") + type + (hovered ? QStringLiteral("_hover") : QString()) +
           (plain ? QStringLiteral("_plain") : QString()) + QLatin1Char('_') + part;
}

QString ThemeUtil::fontFamily() {
    // Computed once on the first call and kept for the process.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        // The theme family matches in any case and returns kThemeFont's own spelling; the
        // fallbacks must match exactly and are tried in list order.
        if (installed.contains(kThemeFont, Qt::CaseInsensitive)) return kThemeFont;
        for (const QString& f : kFallbackFonts)
            if (installed.contains(f)) return f;
        // With none of them installed, the application's default family is used.
        return QGuiApplication::font().family();
    }();
    return family;
}

void ThemeUtil::applyThemeMode(int themeMode) {
    // The desktop connection is made on the first call only, so repeated calls add no duplicate
    // handlers; resetForTest leaves the connection in place.
    static bool followingDesktop = false;
    if (!followingDesktop) {
        // Only the mode "follow the system" listens; the others ignore the desktop's changes.
        QObject::connect(SystemColorScheme::instance(), &SystemColorScheme::changed, instance(), [] {
            if (state().themeMode == 0) applyThemeMode(0);
        });
        followingDesktop = true;
    }
    ThemeState& s = state();
    // Stored before the decision, so the desktop handler sees this call's mode from now on.
    s.themeMode = themeMode;
    // Any mode other than 0 and 2 gives light. Example: mode 0 on a dark desktop makes dark true
    // and emits; a following applyThemeMode(2) keeps dark and emits nothing.
    bool dark = themeMode == 2 || (themeMode == 0 && SystemColorScheme::instance()->prefersDark());
    // The signal fires only on a flip: switching from mode 1 to mode 0 on a light desktop emits
    // nothing.
    bool changed = dark != s.darkInForce;
    s.darkInForce = dark;
    if (changed) emit instance()->themeChanged();
}

bool ThemeUtil::isDark() { return state().darkInForce; }

ThemeData ThemeUtil::currentTheme() {
    auto [light, dark] = getThemeData();
    return isDark() ? dark : light;
}

void ThemeUtil::paintWindow(QQuickWindow* window) {
    if (!window) return;
    window->setColor(scaffoldBackgroundColor());
    // The window is the connection's context, so the connection ends with the window; each call
    // adds another connection.
    QObject::connect(instance(), &ThemeUtil::themeChanged, window,
                     [window] { window->setColor(scaffoldBackgroundColor()); });
}

void ThemeUtil::resetForTest() {
    bool wasDark = isDark();
    // Emits only if dark was in force, since the fresh state is light; the mode returns to 1.
    state() = ThemeState();
    if (wasDark) emit instance()->themeChanged();
}

}  // namespace app
