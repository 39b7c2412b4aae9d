#pragma once
// The device popup's and the switch dialog's own colours (not screen colours of the palette).
#include <QColor>
#include <QObject>
#include <QQmlEngine>

#include "device_details.h"
#include "kit_style.h"

namespace app {

class DeviceStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor panel READ panel CONSTANT)
    Q_PROPERTY(QColor panelBorder READ panelBorder CONSTANT)
    // The caption block at the popup's top and the highlighted row of the dialog.
    Q_PROPERTY(QColor topPanel READ topPanel CONSTANT)
    Q_PROPERTY(QColor link READ link CONSTANT)
    Q_PROPERTY(QColor inert READ inert CONSTANT)
    Q_PROPERTY(QColor track READ track CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor caption READ caption CONSTANT)
public:
    static DeviceStyle* create(QQmlEngine*, QJSEngine*) { return new DeviceStyle; }

    static QColor panel() { return QColor::fromRgba(0xFFFFFFFF); }
    static QColor panelBorder() { return KitStyle::panelBorder(); }
    static QColor topPanel() { return KitStyle::hoveredRowBackground(); }
    static QColor link() { return KitStyle::selectedText(); }
    static QColor inert() { return QColor::fromRgba(0xFF9E9E9E); }
    static QColor track() { return DeviceDetails::trackColor(); }
    static QColor text() { return KitStyle::strongText(); }
    static QColor caption() { return QColor::fromRgba(0x9900040A); }
};

}  // namespace app
