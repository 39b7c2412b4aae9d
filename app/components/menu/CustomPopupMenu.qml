import QtQuick
import QtQuick.Controls
import Tallivox

// An anchor (the child, centred in at least 40 x 40 px) that opens a floating menu in the window's
// top layer. `menuContent` builds the rows; its root gets `closeMenu`, which every action of the
// content calls before doing its work (rows never close the menu themselves). Every close is
// reported once through `menuClosed`, so owners can clear their own open-menu flags.
Item {
    id: root
    // The menu's rows: a component whose root declares `required property var closeMenu`.
    required property Component menuContent
    // Rows in the menu: the menu is itemCount x 39 px high.
    required property int itemCount
    // true: the menu's left edge on the anchor's; false: 200 px left of it.
    required property bool alignLeft
    default property alias anchorContent: holder.data

    // The open menu layer, null while closed.
    property Item menuLayer: null
    readonly property bool isOpen: root.menuLayer !== null
    readonly property int menuHeight: root.itemCount * 39

    signal menuClosed()

    implicitWidth: Math.max(40, holder.childrenRect.width)
    implicitHeight: Math.max(40, holder.childrenRect.height)

    Item {
        id: holder
        anchors.centerIn: parent
        width: holder.childrenRect.width
        height: holder.childrenRect.height
    }

    TapHandler {
        onTapped: root.isOpen ? root.hideMenu() : root.showPopupMenu()
    }

    Component {
        id: layerComponent
        PopupMenuLayer {}
    }

    // Where the menu goes for an anchor at (ax, ay) of size (aw, ah) in a window windowHeight
    // high: downwards only when the room below is strictly more than the menu's height.
    function placement(ax: real, ay: real, ah: real, windowHeight: real): point {
        const m = root.menuHeight
        const top = windowHeight - (ay + ah) > m ? ay + ah - 51 : ay - m + 51
        return Qt.point(root.alignLeft ? ax : ax - 200, top)
    }

    function showPopupMenu() {
        if (root.isOpen) return
        const top = root.Overlay.overlay
        if (!top) return
        const corner = root.mapToItem(top, 0, 0)
        const at = root.placement(corner.x, corner.y, root.height, top.height)
        root.menuLayer = layerComponent.createObject(top, {
            menu: root, panelX: at.x, panelY: at.y, panelHeight: root.menuHeight
        })
    }

    function hideMenu() {
        if (!root.menuLayer) return
        root.menuLayer.visible = false
        root.menuLayer.destroy()
        root.menuLayer = null
        root.menuClosed()
    }

    Component.onDestruction: root.hideMenu()
}
