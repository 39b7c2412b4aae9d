import QtQuick
import Tallivox

// The index of a column of sections: one row per title, a vertical bar and the title; the marked
// title's bar and text are blue. A tap on a row reports its title.
Column {
    id: root
    property var titles: []
    property string current
    property real textScale: 1
    property bool onDarkGround: false

    signal picked(string title)

    Repeater {
        model: root.titles
        delegate: Item {
            id: entry
            required property string modelData
            required property int index
            readonly property bool marked: entry.modelData === root.current
            objectName: "indexEntry" + entry.index
            width: row.width
            height: row.height

            Row {
                id: row
                spacing: 8
                Rectangle {
                    objectName: "indexBar"
                    width: 2 * root.textScale
                    height: 26 * root.textScale
                    color: ThemeUtil.getColor(entry.marked ? "settings_page_nav_select_text" : "settings_page_divider")
                }
                Text {
                    objectName: "indexTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData
                    textFormat: Text.PlainText
                    font.family: ThemeUtil.fontFamily
                    font.pixelSize: 12 * root.textScale
                    color: entry.marked ? ThemeUtil.getColor("settings_page_nav_select_text")
                                        : SettingsStyle.pageText("settings_page_nav_text", root.onDarkGround)
                }
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: root.picked(entry.modelData)
            }
        }
    }
}
