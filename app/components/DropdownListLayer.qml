import QtQuick
import Tallivox

// The open list of a CommonDropdown: a transparent area over the whole window that closes the
// list on a tap, and the panel of entries 38 px below the field's top-left corner.
Item {
    id: root
    // The CommonDropdown that opened this list.
    required property var dropdown

    anchors.fill: parent

    // The field's corner in this layer, measured again when the window changes size.
    readonly property point fieldCorner: {
        void root.width
        void root.height
        return root.dropdown.mapToItem(root, 0, 0)
    }

    MouseArea {
        objectName: "dropdownOutside"
        anchors.fill: parent
        onClicked: root.dropdown.closeDropdown()
    }

    // Escape closes the list as a tap outside does.
    Shortcut {
        sequence: "Esc"
        onActivated: root.dropdown.closeDropdown()
    }

    SoftShadow {
        anchors.fill: panel
        radius: panel.radius
    }

    Rectangle {
        id: panel
        objectName: "dropdownPanel"
        x: root.fieldCorner.x
        y: root.fieldCorner.y + 38
        width: 220
        height: Math.min(72, list.contentHeight + 12)
        radius: 6
        color: ThemeUtil.getColor("white")
        border.width: 0.5
        border.color: KitStyle.panelBorder

        // Taps on the panel stay here and never reach the closing area.
        MouseArea {
            anchors.fill: parent
        }

        ListView {
            id: list
            objectName: "dropdownList"
            anchors.fill: parent
            anchors.margins: 6
            spacing: 2
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Each entry carries its dropdown, so the entries need nothing from outside.
            model: root.dropdown.items.map(item => ({ item: item, dropdown: root.dropdown }))

            delegate: Rectangle {
                id: entry
                required property var modelData
                readonly property var item: entry.modelData.item
                readonly property var dropdown: entry.modelData.dropdown
                readonly property bool selected: entry.item.value === entry.dropdown.selectedValue
                readonly property bool hovered: entry.item.value === entry.dropdown.hoveredValue

                objectName: "dropdownEntry_" + entry.item.value
                width: ListView.view.width
                height: 28
                radius: 3
                color: entry.selected ? KitStyle.selectedRowBackground
                     : entry.hovered ? KitStyle.hoveredRowBackground : ThemeUtil.getColor("white")

                Row {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    AssetIcon {
                        objectName: "dropdownEntryIcon"
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                        path: entry.selected ? entry.item.selectedIcon : entry.item.icon
                    }
                    Text {
                        objectName: "dropdownEntryLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.item.label
                        textFormat: Text.PlainText
                        font: KitStyle.bodyFont
                        color: entry.selected ? KitStyle.selectedText : KitStyle.textColor
                    }
                }

                HoverHandler {
                    id: entryHover
                    onHoveredChanged: {
                        if (entryHover.hovered)
                            entry.dropdown.hoveredValue = entry.item.value
                        else if (entry.dropdown.hoveredValue === entry.item.value)
                            entry.dropdown.hoveredValue = null
                    }
                }
                TapHandler {
                    onTapped: entry.dropdown.choose(entry.item)
                }
            }
        }
    }
}
