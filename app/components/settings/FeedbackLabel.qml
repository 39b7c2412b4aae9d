import QtQuick
import Tallivox

// A label above a part of the feedback dialog.
Text {
    textFormat: Text.PlainText
    font.family: ThemeUtil.fontFamily
    font.pixelSize: 14
    color: ThemeUtil.getColor("feedback_dialog_second_title_text")
}
