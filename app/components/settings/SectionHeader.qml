import QtQuick
import Tallivox

// A heading of the user guide: 16 px bold.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: ThemeUtil.fontFamily
    font.pixelSize: 16
    font.bold: true
    color: ThemeUtil.getColor("settings_page_title_text")
}
