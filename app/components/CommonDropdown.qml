import QtQuick
import QtQuick.Controls
import Tallivox

// A 220 px field showing the chosen entry; a tap opens its list in the window's top layer. The
// owner keeps the value: `value` is read once, when the control is made, and every choice is
// reported through `changed` (also a choice of the entry already selected). Entries are plain
// objects { value, label, icon, selectedIcon }, the icons being asset paths. Reached with Tab (a
// click gives no focus, and a ring shows it): Space, Return or Enter opens the list, Up and Down
// walk its entries, Return or Enter takes the marked one, Escape closes it.
Item {
    id: root
    required property var items
    required property string value

    signal changed(var item)

    // The value shown as chosen: `value` at creation, then each choice.
    property string selectedValue
    property bool isOpen: false
    property bool fieldHovered: false
    // The value of the list entry under the pointer, null when none.
    property var hoveredValue: null
    // The open list layer, null while closed.
    property Item listLayer: null

    readonly property var selectedItem: root.items.find(item => item.value === root.selectedValue) ?? null
    readonly property bool highlighted: root.fieldHovered || root.isOpen

    implicitWidth: 220
    implicitHeight: 32
    activeFocusOnTab: true
    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat) root.toggle()
    }
    Keys.onReturnPressed: root.takeMarked()
    Keys.onEnterPressed: root.takeMarked()
    Keys.onUpPressed: root.mark(-1)
    Keys.onDownPressed: root.mark(1)
    onActiveFocusChanged: if (!root.activeFocus) root.closeDropdown()

    Component.onCompleted: root.selectedValue = root.value
    Component.onDestruction: root.removeOverlay()

    // The focus ring of an open field.
    Rectangle {
        objectName: "dropdownShadow"
        anchors.fill: field
        anchors.margins: -2
        radius: field.radius + 2
        visible: root.isOpen
        color: ThemeUtil.getColor("input_select_shadow")
    }

    Rectangle {
        id: field
        objectName: "dropdownField"
        anchors.fill: parent
        radius: 3
        color: ThemeUtil.getColor("white")
        border.width: 1
        border.color: root.highlighted ? ThemeUtil.getColor("input_hover_border") : KitStyle.fieldBorder

        Row {
            x: 6
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            visible: root.selectedItem !== null

            AssetIcon {
                objectName: "dropdownFieldIcon"
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                path: root.selectedItem ? root.selectedItem.icon : ""
            }
            Text {
                objectName: "dropdownFieldLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: root.selectedItem ? root.selectedItem.label : ""
                textFormat: Text.PlainText
                font: KitStyle.bodyFont
                color: KitStyle.textColor
            }
        }

        FocusRing {
            visible: root.activeFocus
        }

        AssetIcon {
            objectName: "dropdownArrow"
            width: 16
            height: 16
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            path: root.isOpen ? "assets/images/settings/arrow_up.png" : "assets/icons/home/down.svg"
        }
    }

    HoverHandler {
        onHoveredChanged: root.fieldHovered = hovered
    }

    TapHandler {
        onTapped: root.toggle()
    }

    Component {
        id: listComponent
        DropdownListLayer {}
    }

    function toggle() {
        root.isOpen = !root.isOpen
        if (root.isOpen)
            root.showOverlay()
        else
            root.removeOverlay()
    }

    // Moves the marked entry (shown as the hovered one) by `step` in the open list.
    function mark(step: int) {
        if (!root.isOpen || root.items.length === 0) return
        const from = root.items.findIndex(item => item.value === (root.hoveredValue ?? root.selectedValue))
        const to = from < 0 ? 0 : Math.max(0, Math.min(root.items.length - 1, from + step))
        root.hoveredValue = root.items[to].value
    }

    // Opens the list, or takes the marked entry of the open list.
    function takeMarked() {
        const marked = root.items.find(item => item.value === root.hoveredValue)
        if (root.isOpen && marked)
            root.choose(marked)
        else
            root.toggle()
    }

    function closeDropdown() {
        if (!root.isOpen) return
        root.isOpen = false
        root.removeOverlay()
    }

    // A layer left from an earlier opening goes first: one list at a time.
    function showOverlay() {
        root.removeOverlay()
        const top = root.Overlay.overlay
        if (!top) return
        root.listLayer = listComponent.createObject(top, { dropdown: root })
    }

    function removeOverlay() {
        if (!root.listLayer) return
        root.listLayer.visible = false
        root.listLayer.destroy()
        root.listLayer = null
        root.hoveredValue = null
    }

    function choose(item) {
        root.selectedValue = item.value
        root.isOpen = false
        root.changed(item)
        root.removeOverlay()
    }
}
