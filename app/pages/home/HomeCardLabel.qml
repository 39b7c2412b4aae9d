import QtQuick
import Tallivox

// A field label of a recording card.
Text {
    textFormat: Text.PlainText
    font.family: KitStyle.bodyFont.family
    font.pixelSize: 14
    color: LiveStyle.greyText
}
