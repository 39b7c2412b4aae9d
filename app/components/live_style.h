#pragma once
// Colours of the language choosers, the home screen's cards and the recording screens that the
// palette does not hold.
#include <QColor>
#include <QObject>
#include <QQmlEngine>

#include "kit_style.h"

namespace app {

class LiveStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor blueHover READ blueHover CONSTANT)
    // The blue of texts on the dark theme.
    Q_PROPERTY(QColor darkThemeBlue READ darkThemeBlue CONSTANT)
    // The chosen row of a language list.
    Q_PROPERTY(QColor selectedRowBackground READ selectedRowBackground CONSTANT)
    // 0xFF00040A at 90 %: list rows and screen titles.
    Q_PROPERTY(QColor darkText READ darkText CONSTANT)
    // Labels, tabs and badges.
    Q_PROPERTY(QColor greyText READ greyText CONSTANT)
    // The thin border of fields and boxes.
    Q_PROPERTY(QColor boxBorder READ boxBorder CONSTANT)
    // Dividers, the border of a language panel, the transcript's scroll thumb.
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb CONSTANT)
    // The border of a card that is not selected: black at 10 %.
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
public:
    static LiveStyle* create(QQmlEngine*, QJSEngine*) {
        static LiveStyle* style = new LiveStyle;  // lives for the process
        QQmlEngine::setObjectOwnership(style, QQmlEngine::CppOwnership);
        return style;
    }
    static QColor blue() { return KitStyle::selectedText(); }
    static QColor blueHover() { return QColor::fromRgba(0xFF2F91EC); }
    static QColor darkThemeBlue() { return QColor::fromRgba(0xFF4DA3FF); }
    static QColor selectedRowBackground() { return KitStyle::selectedRowBackground(); }
    static QColor darkText() { return KitStyle::plainText(); }
    static QColor greyText() { return KitStyle::segmentText(); }
    static QColor boxBorder() { return QColor::fromRgba(0xFFDCDFE6); }
    static QColor divider() { return KitStyle::segmentBackground(); }
    static QColor scrollThumb() { return QColor::fromRgba(0xFFD0D4D9); }
    static QColor cardBorder() { return QColor::fromRgba(0x1A000000); }

private:
    LiveStyle() = default;
};

}  // namespace app
