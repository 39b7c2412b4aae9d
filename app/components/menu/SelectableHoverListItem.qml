import QtQuick
import Tallivox

// One entry of a short choice list (a recorder in the switch dialog): 208 x 28 px, the label on one
// line cut with an ellipsis. The selected look wins over the hovered one; colours change over 200 ms.
Rectangle {
    id: root
    property string text
    property bool selected: false
    readonly property alias hovered: hover.hovered

    signal tap()

    implicitWidth: 208
    implicitHeight: 28
    radius: 3
    color: root.selected ? KitStyle.selectedRowBackground
         : root.hovered ? KitStyle.hoveredRowBackground : ThemeUtil.getColor("white")
    Behavior on color { ColorAnimation { duration: 200 } }

    Text {
        id: label
        objectName: "listItemLabel"
        x: 8
        width: root.width - 16
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font: KitStyle.bodyFont
        color: root.selected ? KitStyle.selectedText : KitStyle.plainText
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.tap()
    }
}
