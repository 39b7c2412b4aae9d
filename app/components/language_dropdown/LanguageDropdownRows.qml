import QtQuick
import QtQuick.Controls
import Tallivox

// The rows of an open language list (208 x 28, 2 px apart), in a scrolling area whose thumb is
// always shown, or laid out flat when `scrolls` is false. The row the keys have marked shows a
// ring and is scrolled into view.
Item {
    id: rowsView
    // [{id, label, selected}] as the chooser's logic gives them.
    property var rows: []
    property bool scrolls: true
    property int marked: -1
    signal picked(int id)

    onMarkedChanged: {
        if (rowsView.marked < 0) return
        const top = rowsView.marked * 30
        if (top < flick.contentY)
            flick.contentY = top
        else if (top + 28 > flick.contentY + flick.height)
            flick.contentY = Math.min(top + 28 - flick.height, Math.max(0, flick.contentHeight - flick.height))
    }

    Flickable {
        id: flick
        objectName: "languageList"
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        clip: true
        interactive: rowsView.scrolls
        boundsBehavior: Flickable.StopAtBounds
        contentHeight: column.height
        ScrollBar.vertical: ScrollBar {
            objectName: "listScrollBar"
            visible: rowsView.scrolls
            policy: ScrollBar.AlwaysOn
            padding: 0
            rightPadding: 2
            width: 6
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: LiveStyle.scrollThumb
            }
            background: null
        }

        // Over the marked row.
        Item {
            z: 1
            y: rowsView.marked * 30
            width: 208
            height: 28
            visible: rowsView.marked >= 0 && rowsView.marked < rowsView.rows.length
            FocusRing {
                objectName: "markedRing"
                anchors.margins: 1
            }
        }

        Column {
            id: column
            spacing: 2
            Repeater {
                model: rowsView.rows
                onItemAdded: (index, item) => item.picked.connect(rowsView.picked)
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    signal picked(int id)
                    objectName: "languageRow"
                    readonly property string label: row.modelData.label
                    readonly property bool selected: row.modelData.selected
                    width: 208
                    height: 28
                    radius: 3
                    color: row.selected ? LiveStyle.selectedRowBackground : ThemeUtil.getColor("white")

                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.label
                        textFormat: Text.PlainText
                        font.family: KitStyle.bodyFont.family
                        font.pixelSize: 14
                        color: row.selected ? LiveStyle.blue : LiveStyle.darkText
                    }

                    TapHandler {
                        onTapped: row.picked(row.modelData.id)
                    }

                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                    }
                }
            }
        }
    }
}
