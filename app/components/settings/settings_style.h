#pragma once
// Colours of the settings screen, the user guide and the feedback dialog that the palette does
// not hold, and the palette's text colours as the settings page draws them on its dark ground.
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

class SettingsStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The page's ground in the dark theme (white in the light one).
    Q_PROPERTY(QColor darkPage READ darkPage CONSTANT)
    // The dark grey of guide texts.
    Q_PROPERTY(QColor contentText READ contentText CONSTANT)
    // A link's text under the pointer.
    Q_PROPERTY(QColor linkHover READ linkHover CONSTANT)
    // The feedback dialog's thin scroll thumb.
    Q_PROPERTY(QColor scrollThumb READ scrollThumb CONSTANT)
    // The thin light border of the logout button.
    Q_PROPERTY(QColor logoutBorder READ logoutBorder CONSTANT)
public:
    static SettingsStyle* create(QQmlEngine*, QJSEngine*);

    static QColor darkPage() { return QColor::fromRgba(0xFF16181D); }
    static QColor contentText() { return QColor::fromRgba(0xFF4E5969); }
    static QColor linkHover() { return QColor::fromRgba(0xFF5AA9F5); }
    static QColor scrollThumb() { return QColor::fromRgba(0x33000A16); }
    static QColor logoutBorder() { return QColor::fromRgba(0xFFDCDFE6); }
    // The palette colour of `key` for text on the page: in the dark theme the dark text colours
    // turn light so that they stay readable on the dark ground; blues keep their colour.
    Q_INVOKABLE static QColor pageText(const QString& key, bool dark);

private:
    SettingsStyle() = default;
};

}  // namespace app
