#pragma once
// The kit's colours that are not screen colours of the palette, and its font tokens. QML takes
// every colour from here or from ThemeUtil.getColor and writes no colour literal of its own.
#include <QColor>
#include <QFont>
#include <QObject>
#include <QQmlEngine>

namespace app {

class KitStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The toolkit's text on white: black at 87 %.
    Q_PROPERTY(QColor textColor READ textColor CONSTANT)
    // The dark bubble of tooltips.
    Q_PROPERTY(QColor tooltipBackground READ tooltipBackground CONSTANT)
    // The barrier behind a modal dialog: black at 54 %.
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    // The toolkit's glyph colours of a confirmation.
    Q_PROPERTY(QColor infoGlyphColor READ infoGlyphColor CONSTANT)
    Q_PROPERTY(QColor warningGlyphColor READ warningGlyphColor CONSTANT)
    Q_PROPERTY(QColor errorGlyphColor READ errorGlyphColor CONSTANT)
    // Nothing drawn: the background of a row at rest.
    Q_PROPERTY(QColor transparent READ transparent CONSTANT)
    // The border of an input field at rest.
    Q_PROPERTY(QColor fieldBorder READ fieldBorder CONSTANT)
    // The thin border of floating panels (drop-down list, font-size popup).
    Q_PROPERTY(QColor panelBorder READ panelBorder CONSTANT)
    // Choice rows (drop-down entries, recorder rows): selected and hovered backgrounds, selected text.
    Q_PROPERTY(QColor selectedRowBackground READ selectedRowBackground CONSTANT)
    Q_PROPERTY(QColor hoveredRowBackground READ hoveredRowBackground CONSTANT)
    Q_PROPERTY(QColor selectedText READ selectedText CONSTANT)
    // Menu rows: hovered background, label colour, and the darker label of sub-menu entries.
    Q_PROPERTY(QColor menuHoverBackground READ menuHoverBackground CONSTANT)
    Q_PROPERTY(QColor plainText READ plainText CONSTANT)
    Q_PROPERTY(QColor strongText READ strongText CONSTANT)
    // The selected playback rate's row.
    Q_PROPERTY(QColor speedSelectedBackground READ speedSelectedBackground CONSTANT)
    // The segmented bar of the font-size popup and its unselected labels.
    Q_PROPERTY(QColor segmentBackground READ segmentBackground CONSTANT)
    Q_PROPERTY(QColor segmentText READ segmentText CONSTANT)
    // Dialog titles: 16 px bold; body text: 14 px; button labels: 14 px medium; all in the
    // theme's family.
    Q_PROPERTY(QFont titleFont READ titleFont CONSTANT)
    // The confirmation's heading: 16 px semi-bold.
    Q_PROPERTY(QFont headingFont READ headingFont CONSTANT)
    Q_PROPERTY(QFont bodyFont READ bodyFont CONSTANT)
    Q_PROPERTY(QFont buttonFont READ buttonFont CONSTANT)
public:
    static KitStyle* create(QQmlEngine*, QJSEngine*);

    static QColor textColor() { return QColor::fromRgba(0xDE000000); }
    static QColor tooltipBackground() { return QColor::fromRgba(0xE600040A); }
    static QColor barrierColor() { return QColor::fromRgba(0x8A000000); }
    static QColor infoGlyphColor() { return QColor::fromRgba(0xFF2196F3); }
    static QColor warningGlyphColor() { return QColor::fromRgba(0xFFFF9800); }
    static QColor errorGlyphColor() { return QColor::fromRgba(0xFFF44336); }
    static QColor transparent() { return QColor::fromRgba(0x00000000); }
    static QColor fieldBorder() { return QColor::fromRgba(0x42000A16); }
    static QColor panelBorder() { return QColor::fromRgba(0xFFDCDCDC); }
    static QColor selectedRowBackground() { return QColor::fromRgba(0xFFE8F4FF); }
    static QColor hoveredRowBackground() { return QColor::fromRgba(0xFFF5F6F9); }
    static QColor selectedText() { return QColor::fromRgba(0xFF0571E7); }
    static QColor menuHoverBackground() { return QColor::fromRgba(0xFFF5F5F5); }
    static QColor plainText() { return QColor::fromRgba(0xE600040A); }
    static QColor strongText() { return QColor::fromRgba(0xFF00040A); }
    static QColor speedSelectedBackground() { return QColor::fromRgba(0xFFECF2FE); }
    static QColor segmentBackground() { return QColor::fromRgba(0xFFE0E3E8); }
    static QColor segmentText() { return QColor::fromRgba(0x99000A16); }
    static QFont titleFont() { return font(16, QFont::Bold); }
    static QFont headingFont() { return font(16, QFont::DemiBold); }
    static QFont bodyFont() { return font(14, QFont::Normal); }
    static QFont buttonFont() { return font(14, QFont::Medium); }

private:
    KitStyle() = default;
    static QFont font(int pixelSize, QFont::Weight weight);
};

}  // namespace app
