#pragma once
// Colours of the home screen and its recording cards that the palette does not hold.
#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace app {

class HomeStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor blueHover READ blueHover CONSTANT)
    Q_PROPERTY(QColor darkThemeBlue READ darkThemeBlue CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
    Q_PROPERTY(QColor greyText READ greyText CONSTANT)
    Q_PROPERTY(QColor boxBorder READ boxBorder CONSTANT)
public:
    static HomeStyle* create(QQmlEngine*, QJSEngine*) {
        static HomeStyle* style = new HomeStyle;  // lives for the process
        QQmlEngine::setObjectOwnership(style, QQmlEngine::CppOwnership);
        return style;
    }
    static QColor blue() { return QColor::fromRgba(0xFF0571E7); }
    static QColor blueHover() { return QColor::fromRgba(0xFF2F91EC); }
    static QColor darkThemeBlue() { return QColor::fromRgba(0xFF4DA3FF); }
    // The border of a card that is not selected: black at 10 %.
    static QColor cardBorder() { return QColor::fromRgba(0x1A000000); }
    static QColor greyText() { return QColor::fromRgba(0x99000A16); }
    static QColor boxBorder() { return QColor::fromRgba(0xFFDCDFE6); }

private:
    HomeStyle() = default;
};

}  // namespace app
