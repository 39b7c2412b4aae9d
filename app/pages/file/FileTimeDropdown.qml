pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tallivox

// The time column's drop-down: the chosen entry's label with an arrow; a tap opens a list of the
// entries below it. Choosing an entry closes the list and reports it; the initial entry is
// reported once after the first frame.
Item {
    id: root
    property var items: []
    property int initialIndex: 0
    property var currentSelectedItem: items[initialIndex]
    readonly property bool isOpen: listPopup.opened
    signal changed(var item)

    width: 87
    height: 37

    Rectangle {
        id: box
        objectName: "fileTimeBox"
        anchors.verticalCenter: parent.verticalCenter
        width: 87
        height: 28
        radius: 4
        color: root.isOpen ? FileStyle.selectedRow : hover.hovered ? FileStyle.sortHover : FileStyle.headerCell
        border.width: root.activeFocus ? 1 : 0
        border.color: FileStyle.blue

        Row {
            anchors.centerIn: parent
            spacing: 4
            Text {
                objectName: "fileTimeLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: root.currentSelectedItem ? root.currentSelectedItem.label : ""
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: root.isOpen ? FileStyle.match : ThemeUtil.getColor("auth_page_gray")
            }
            AssetIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                path: root.isOpen ? "assets/images/settings/arrow_up.png" : "assets/icons/home/down.svg"
            }
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: root.isOpen ? listPopup.close() : listPopup.open() }
    }

    activeFocusOnTab: true
    Keys.onReturnPressed: listPopup.open()
    Keys.onSpacePressed: listPopup.open()

    function choose(index: int) {
        root.currentSelectedItem = root.items[index]
        listPopup.close()
        root.changed(root.currentSelectedItem)
    }

    Popup {
        id: listPopup
        objectName: "fileTimeList"
        y: 38 - (root.height - box.height) / 2
        width: 120
        padding: 6
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            radius: 6
            color: FileStyle.white
            border.width: 0.5
            border.color: FileStyle.panelBorder
        }
        contentItem: ListView {
            implicitHeight: contentHeight
            interactive: false
            model: root.items
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: entryDelegate
        }
    }

    Component {
        id: entryDelegate
        Rectangle {
            id: entry
            required property var modelData
            required property int index
            readonly property bool chosen: root.currentSelectedItem
                                           && root.currentSelectedItem.value === entry.modelData.value
            objectName: "fileTimeEntry_" + entry.modelData.value
            width: 108
            height: 28
            radius: 3
            color: entry.chosen ? FileStyle.selectedRow : entryHover.hovered ? FileStyle.hoverRow
                                                                             : KitStyle.transparent
            Text {
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.label
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: entry.chosen ? FileStyle.blue : FileStyle.dropdownText
            }
            HoverHandler { id: entryHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: root.choose(entry.index) }
        }
    }

    // The initial entry is reported once, after the first frame.
    Timer {
        running: true
        interval: 0
        onTriggered: if (root.currentSelectedItem) root.changed(root.currentSelectedItem)
    }
}
