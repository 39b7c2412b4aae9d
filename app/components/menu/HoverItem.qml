import QtQuick
import Tallivox

// A text row of a small overlay menu: 208 x 36 px, grey while the pointer is on it.
Rectangle {
    id: root
    property string text
    readonly property alias hovered: hover.hovered

    signal tap()

    implicitWidth: 208
    implicitHeight: 36
    radius: 4
    color: root.hovered ? KitStyle.menuHoverBackground : KitStyle.transparent

    Text {
        objectName: "hoverItemLabel"
        x: 12
        width: root.width - 24
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: KitStyle.bodyFont
        color: KitStyle.strongText
    }

    HoverHandler { id: hover }
    TapHandler {
        onTapped: root.tap()
    }
}
