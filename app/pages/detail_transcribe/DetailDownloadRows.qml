pragma ComponentBehavior: Bound

import QtQuick
import Tallivox

// The rows of the download menu, 208 x 36 each; a tap reports the row's kind.
Column {
    id: rows
    property var labels: []
    property var values: []
    signal picked(string kind)

    Repeater {
        model: rows.labels.length
        Rectangle {
            id: row
            required property int index
            objectName: "downloadItem" + row.index
            width: 208
            height: 36
            radius: 3
            color: rowHover.hovered ? DetailTexts.menuHover : "transparent"
            Text {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: rows.labels[row.index]
                textFormat: Text.PlainText
                font.family: KitStyle.bodyFont.family
                font.pixelSize: 14
                color: DetailTexts.menuText
            }
            HoverHandler { id: rowHover }
            TapHandler {
                onTapped: rows.picked(rows.values[row.index])
            }
        }
    }
}
