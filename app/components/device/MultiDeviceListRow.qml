import QtQuick
import Tallivox

// One recorder in the switch dialog's list: its name, marked while highlighted (the list takes
// the taps).
Rectangle {
    id: root
    required property string name
    required property bool selected

    height: 40
    color: root.selected ? DeviceStyle.topPanel : (hover.hovered ? DeviceStyle.rowHover : DeviceStyle.panel)

    Text {
        x: 16
        width: root.width - 32
        anchors.verticalCenter: parent.verticalCenter
        text: root.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: KitStyle.bodyFont
        color: root.selected ? DeviceStyle.link : DeviceStyle.text
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
}
