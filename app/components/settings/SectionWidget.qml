import QtQuick
import Tallivox

// A section of the settings screen: its title (20 px bold), a gap of `gapHeight`, then its
// content, left-aligned. The owner finds the section on screen by the item itself.
Column {
    id: root
    property string title
    property real gapHeight: 16
    property real textScale: 1
    property bool darkGround: false
    default property alias content: body.data

    Text {
        objectName: "sectionTitle"
        text: root.title
        textFormat: Text.PlainText
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 20 * root.textScale
        font.bold: true
        color: SettingsStyle.pageText("settings_page_title_text", root.darkGround)
    }

    Item {
        width: 1
        height: root.gapHeight
    }

    Column {
        id: body
        width: root.width
    }
}
