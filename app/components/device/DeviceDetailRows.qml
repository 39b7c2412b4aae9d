import QtQuick
import Tallivox

// Battery and storage with their bars, serial number and software version of one recorder.
Column {
    id: root
    required property DeviceDetails details
    property int barWidth: 236
    property int rowGap: 20

    spacing: root.rowGap

    component Bar: Rectangle {
        id: bar
        property real fill
        property color fillColor
        height: 4
        radius: 2
        color: DeviceStyle.track
        Rectangle {
            width: bar.width * bar.fill
            height: bar.height
            radius: bar.radius
            color: bar.fillColor
        }
    }
    component Line: Text {
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: KitStyle.bodyFont
        color: DeviceStyle.text
    }

    Column {
        spacing: 6
        Line { objectName: "batteryText"; width: root.barWidth; text: root.details.batteryText }
        Bar { objectName: "batteryBar"; width: root.barWidth; fill: root.details.batteryFill; fillColor: root.details.batteryColor }
    }
    Column {
        spacing: 6
        Line { objectName: "storageText"; width: root.barWidth; text: root.details.storageText }
        Bar { objectName: "storageBar"; width: root.barWidth; fill: root.details.storageFill; fillColor: root.details.storageColor }
    }
    Line { objectName: "snText"; width: root.barWidth; text: root.details.snText }
    Line { objectName: "versionText"; width: root.barWidth; text: root.details.versionText }
}
