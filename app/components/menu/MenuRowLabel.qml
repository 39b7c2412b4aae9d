import QtQuick
import Tallivox

// The content of a menu row: an 8 px gap, the 16 px icon when there is one, a 6 px gap, the label.
Item {
    id: root
    property string text
    property string icon

    anchors.fill: parent

    AssetIcon {
        objectName: "menuItemIcon"
        x: 8
        width: 16
        height: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: root.icon !== ""
        path: root.icon
    }
    Text {
        objectName: "menuItemLabel"
        x: 8 + (root.icon !== "" ? 16 : 0) + 6
        width: root.width - x - 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: KitStyle.bodyFont
        color: KitStyle.plainText
    }
}
