import QtQuick
import Tallivox

// A sub-heading: 14 px semi-bold, filling the row.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.family: ThemeUtil.fontFamily
    font.pixelSize: 14
    font.weight: Font.DemiBold
    color: ThemeUtil.getColor("settings_page_title_text")
}
