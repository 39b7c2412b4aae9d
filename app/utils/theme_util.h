#pragma once
// The two theme descriptions and the palette of named colours. Screens and controls read every
// colour they own through getColor; QML reaches the same functions through the singleton.
#include <QColor>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <utility>

namespace app {

struct ThemeData {
    QString fontFamily;  // empty: the toolkit's default font
    QColor primaryColor;
    QColor scaffoldBackgroundColor;

    // What stands in for a theme that was not built.
    static ThemeData toolkitLight();
    static ThemeData toolkitDark();
};

class ThemeUtil : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The family to draw text with: the theme's own when this machine has it, else a CJK-capable
    // system family.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    // The theme in force, after applyThemeMode.
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor scaffoldBackgroundColor READ scaffoldBackgroundColor NOTIFY themeChanged)
public:
    static ThemeUtil* instance();
    static ThemeUtil* create(QQmlEngine*, QJSEngine*);

    // Builds the light theme, the dark theme and the palette (named colours, then button colours).
    static void buildTheme();
    // (light, dark); a theme that was not built is replaced by the toolkit's default.
    static std::pair<ThemeData, ThemeData> getThemeData();
    // The stored "themeMode" (0 system, 1 light, 2 dark), or 1 when none is stored (then 1 is stored).
    static int getThemeMode();
    // The palette's colour for the key; fully transparent for a key the palette does not hold.
    Q_INVOKABLE static QColor getColor(const QString& key);
    // "button_" + type + ("_hover") + ("_plain") + "_" + part, for part background, border or text.
    Q_INVOKABLE static QString buttonColorKey(const QString& type, bool hovered, bool plain, const QString& part);

    static QString fontFamily();

    // Puts the light or the dark theme in force for a theme mode (0 follows the desktop, and keeps
    // following it; 1 light; 2 dark; any other value light, the default).
    static void applyThemeMode(int themeMode);
    static bool isDark();
    static ThemeData currentTheme();
    static QColor primaryColor() { return currentTheme().primaryColor; }
    static QColor scaffoldBackgroundColor() { return currentTheme().scaffoldBackgroundColor; }
    // Keeps the window's background the scaffold colour of the theme in force (call once a window).
    static void paintWindow(QQuickWindow* window);

    // Forgets the built themes, the palette and the theme in force (tests only).
    static void resetForTest();

signals:
    void themeChanged();

private:
    ThemeUtil() = default;
};

}  // namespace app
