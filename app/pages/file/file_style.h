/*
 * Exposes the list's fixed colours to QML as a singleton and to C++ as static getters. Each
 * FILE_COLOUR entry declares a constant QColor property and a static function that builds the
 * colour from a packed 0xAARRGGBB value. QML reads them as FileStyle.name, and C++ calls
 * FileStyle::name() without an instance.
 */
#pragma once
// The project list's own fixed colours that the palette does not hold.
#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace app {

// The macro ends each entry with private:, so the public: after the list is needed to reopen
// access for create.
class FileStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define FILE_COLOUR(name, argb)                             \
    Q_PROPERTY(QColor name READ name CONSTANT)              \
public:                                                     \
    static QColor name() { return QColor::fromRgba(argb); } \
                                                            \
private:
    FILE_COLOUR(selectedRow, 0xFFE8F4FF)
    FILE_COLOUR(hoverRow, 0xFFF5F6F9)
    FILE_COLOUR(headerCell, 0xFFF9F9FB)
    FILE_COLOUR(sortHover, 0xFFECEDF0)
    FILE_COLOUR(match, 0xFF0573E8)
    FILE_COLOUR(blue, 0xFF0571E7)
    FILE_COLOUR(red, 0xFFFF5E5E)
    FILE_COLOUR(nameText, 0xE600040A)
    FILE_COLOUR(secondaryText, 0x99000A16)
    FILE_COLOUR(hintText, 0x66000A16)
    FILE_COLOUR(searchBorder, 0x42000A16)
    FILE_COLOUR(barBorder, 0xFFE8E8E8)
    FILE_COLOUR(barBackground, 0xB8FFFFFF)
    FILE_COLOUR(panelBorder, 0xFFDCDCDC)
    FILE_COLOUR(fieldEmpty, 0xFFE24D51)
    FILE_COLOUR(fieldFocus, 0xFF2F91EC)
    FILE_COLOUR(white, 0xFFFFFFFF)
    FILE_COLOUR(dropdownText, 0xE600040A)
#undef FILE_COLOUR
public:
    // The QML engine calls this to get the singleton. The function-local static gives every engine
    // the same object, and CppOwnership stops an engine from deleting it.
    static FileStyle* create(QQmlEngine*, QJSEngine*) {
        static FileStyle* style = new FileStyle;  // lives for the process
        QQmlEngine::setObjectOwnership(style, QQmlEngine::CppOwnership);
        return style;
    }

private:
    // Private so that create is the only way to make an instance.
    FileStyle() = default;
};

}  // namespace app
