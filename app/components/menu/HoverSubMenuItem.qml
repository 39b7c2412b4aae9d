import QtQuick
import QtQuick.Controls
import Tallivox

// The first row of a pop-up menu that opens a second menu to its left while the pointer rests on
// it. The sub-menu stays while the pointer is on the row or on the sub-menu, and goes 150 ms after
// it has left both. Choosing entry i reports `selected(values[i])`, closes the sub-menu, then
// reports `close`.
Item {
    id: root
    // Asset path of the row's icon; empty for none.
    property string icon
    property string text
    property list<string> items
    property list<string> values

    property bool hovered: false
    property bool subMenuHovered: false
    // The open sub-menu layer, null while closed.
    property Item subMenuLayer: null

    signal selected(string value)
    signal close()

    implicitWidth: 220
    implicitHeight: 6 + 36

    Rectangle {
        id: row
        objectName: "subMenuRow"
        x: 6
        y: 6
        width: 208
        height: 36
        radius: 4
        // Only the pointer on the row itself marks it, not the pointer on the sub-menu.
        color: root.hovered ? KitStyle.menuHoverBackground : KitStyle.transparent

        MenuRowLabel {
            text: root.text
            icon: root.icon
        }

        HoverHandler {
            onHoveredChanged: {
                root.hovered = hovered
                if (hovered)
                    root.showSubMenu()
                else
                    root.delayedHideSubMenu()
            }
        }
    }

    Component {
        id: subMenuComponent
        SubMenuLayer {}
    }

    Component {
        id: delayComponent
        Timer {
            id: delay
            property var item
            interval: 150
            running: true
            onTriggered: {
                if (!delay.item.hovered && !delay.item.subMenuHovered) delay.item.hideSubMenu()
                delay.destroy()
            }
        }
    }

    function showSubMenu() {
        if (root.subMenuLayer) return
        const top = root.Overlay.overlay
        if (!top) return
        const corner = root.mapToItem(top, 0, 0)
        root.subMenuLayer = subMenuComponent.createObject(top, {
            owner: root, panelX: corner.x - 232, panelY: corner.y
        })
    }

    function delayedHideSubMenu() {
        delayComponent.createObject(root, { item: root })
    }

    function hideSubMenu() {
        if (!root.subMenuLayer) return
        root.subMenuLayer.visible = false
        root.subMenuLayer.destroy()
        root.subMenuLayer = null
        root.subMenuHovered = false
    }

    function choose(index: int) {
        root.selected(root.values[index])
        root.hideSubMenu()
        root.close()
    }

    // The menu closed with the sub-menu still open: the sub-menu goes with the row.
    Component.onDestruction: root.hideSubMenu()
}
