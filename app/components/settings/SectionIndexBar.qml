import QtQuick
import Tallivox

// The index of a column of sections: one row per title, a vertical bar and the title; the marked
// title's bar and text are blue. A tap on a row reports its title.
Column {
    id: root
    property var titles: []
    property string current
    property real textScale: 1
    property bool darkGround: false

    signal picked(string title)

    Repeater {
        model: root.titles.map(title => ({
            title: title, marked: title === root.current, scale: root.textScale, dark: root.darkGround
        }))
        onItemAdded: (index, item) => item.picked.connect(root.picked)
        delegate: Item {
            id: entry
            required property var modelData
            required property int index
            signal picked(string title)
            objectName: "indexEntry" + entry.index
            width: row.width
            height: row.height

            Row {
                id: row
                spacing: 8
                Rectangle {
                    objectName: "indexBar"
                    width: 2 * entry.modelData.scale
                    height: 26 * entry.modelData.scale
                    color: ThemeUtil.getColor(entry.modelData.marked ? "settings_page_nav_select_text"
                                                                     : "settings_page_divider")
                }
                Text {
                    objectName: "indexTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.title
                    textFormat: Text.PlainText
                    font.family: ThemeUtil.fontFamily
                    font.pixelSize: 12 * entry.modelData.scale
                    color: entry.modelData.marked ? ThemeUtil.getColor("settings_page_nav_select_text")
                                                  : SettingsStyle.pageText("settings_page_nav_text", entry.modelData.dark)
                }
            }

            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            TapHandler {
                onTapped: entry.picked(entry.modelData.title)
            }
        }
    }
}
