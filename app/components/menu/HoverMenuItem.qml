import QtQuick
import Tallivox

// An action row of a pop-up menu: an optional icon and a label on a 208 x 36 px row inside a
// 6 px side margin, grey while the pointer is on it. A tap reports `tap`; closing the menu is the
// caller's.
Item {
    id: root
    property string text
    // Asset path of the icon; empty for none.
    property string icon
    readonly property alias hovered: hover.hovered

    signal tap()

    implicitWidth: 220
    implicitHeight: 36

    Rectangle {
        id: row
        objectName: "menuItemRow"
        x: 6
        width: 208
        height: 36
        radius: 4
        color: root.hovered ? KitStyle.menuHoverBackground : KitStyle.transparent

        InkRipple { id: ink }

        MenuRowLabel {
            text: root.text
            icon: root.icon
        }

        HoverHandler { id: hover }
        TapHandler {
            onTapped: point => {
                ink.spread(point.position.x, point.position.y)
                root.tap()
            }
        }
    }
}
