import QtQuick
import Tallivox

// A paragraph: 14 px in a dark grey, filling the row.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    lineHeight: 1.4
    font.family: ThemeUtil.fontFamily
    font.pixelSize: 14
    color: SettingsStyle.contentText
}
