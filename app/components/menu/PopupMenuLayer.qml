import QtQuick
import Tallivox

// The layer of an open CustomPopupMenu: a transparent area over the window that only closes the
// menu on a tap, and the white panel with the menu's rows. Menus are worked with the pointer only:
// the layer takes no keyboard focus and no key closes it.
Item {
    id: root
    // The CustomPopupMenu that opened this root.
    required property var menu
    required property real panelX
    required property real panelY
    required property real panelHeight

    anchors.fill: parent

    MouseArea {
        objectName: "popupMenuOutside"
        anchors.fill: parent
        onClicked: root.menu.hideMenu()
    }

    SoftShadow {
        anchors.fill: panel
        radius: panel.radius
        blur: 4
    }

    Rectangle {
        id: panel
        objectName: "popupMenuPanel"
        x: root.panelX
        y: root.panelY
        width: 220
        height: root.panelHeight
        radius: 6
        color: ThemeUtil.getColor("white")

        // A tap that hits no row does nothing.
        MouseArea {
            anchors.fill: parent
        }
    }

    // The rows, given the close callback when they are made.
    Component.onCompleted: {
        const menu = root.menu
        menu.menuContent.createObject(panel, { closeMenu: () => menu.hideMenu() })
    }
}
