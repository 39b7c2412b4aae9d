import QtQuick
import Tallivox

// The text of a chip.
Text {
    anchors.verticalCenter: parent.verticalCenter
    textFormat: Text.PlainText
    font.family: KitStyle.bodyFont.family
    font.pixelSize: 12
    color: ThemeUtil.getColor("home_trans_card_recorder_mode_font")
}
