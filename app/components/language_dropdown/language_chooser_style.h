/*
 * A QML singleton of constant chooser colours. Each is a static getter, also exposed as a CONSTANT
 * property. create gives every engine one process-wide instance under C++ ownership.
 */
#pragma once
// The colours of the language choosers and of the lists they open that the palette does not
// hold.
#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace app {

class LanguageChooserStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor selectedRowBackground READ selectedRowBackground CONSTANT)
    Q_PROPERTY(QColor rowText READ rowText CONSTANT)
    Q_PROPERTY(QColor tabText READ tabText CONSTANT)
    Q_PROPERTY(QColor fieldBorder READ fieldBorder CONSTANT)
    Q_PROPERTY(QColor panelBorder READ panelBorder CONSTANT)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb CONSTANT)
public:
    static LanguageChooserStyle* create(QQmlEngine*, QJSEngine*) {
        static LanguageChooserStyle* style = new LanguageChooserStyle;  // lives for the process
        QQmlEngine::setObjectOwnership(style, QQmlEngine::CppOwnership);
        return style;
    }
    // Same ARGB as KitStyle's selectedText, but a separate constant, so changing one leaves the
    // other unchanged.
    static QColor blue() { return QColor::fromRgba(0xFF0571E7); }
    static QColor selectedRowBackground() { return QColor::fromRgba(0xFFE8F4FF); }
    static QColor rowText() { return QColor::fromRgba(0xE600040A); }
    static QColor tabText() { return QColor::fromRgba(0x99000A16); }
    // Opaque (alpha byte FF), unlike KitStyle's translucent fieldBorder, so the two borders
    // differ.
    static QColor fieldBorder() { return QColor::fromRgba(0xFFDCDFE6); }
    static QColor panelBorder() { return QColor::fromRgba(0xFFE0E3E8); }
    // fromRgba reads the top byte as alpha; every colour here is fully opaque.
    static QColor scrollThumb() { return QColor::fromRgba(0xFFD0D4D9); }

private:
    LanguageChooserStyle() = default;
};

}  // namespace app
