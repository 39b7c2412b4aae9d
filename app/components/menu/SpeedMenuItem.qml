import QtQuick
import Tallivox

// One playback rate of the player's rate list, 32 px high. It has no tap action: the caller wraps
// it in its own tap handling.
Rectangle {
    id: root
    property real speed: 1
    property bool selected: false
    readonly property alias hovered: hover.hovered
    // The rate in its shortest decimal form with at least one decimal digit: 0.75X, 1.0X, 2.0X.
    readonly property string label: (Number.isInteger(root.speed) ? root.speed.toFixed(1) : String(root.speed)) + "X"

    implicitWidth: 80
    implicitHeight: 32
    radius: 3
    color: root.selected ? KitStyle.speedSelectedBackground
         : root.hovered ? KitStyle.hoveredRowBackground : ThemeUtil.getColor("white")

    Text {
        objectName: "speedLabel"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font: KitStyle.bodyFont
        color: root.selected ? KitStyle.selectedText : KitStyle.plainText
    }

    HoverHandler { id: hover }
}
