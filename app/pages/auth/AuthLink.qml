import QtQuick
import Tallivox

// A tappable text of the account screens, with a hand pointer.
Text {
    id: link
    property string colorKey: "auth_page_blue"
    signal tapped()

    textFormat: Text.PlainText
    font.family: KitStyle.bodyFont.family
    font.pixelSize: 12
    color: ThemeUtil.getColor(link.colorKey)

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: link.tapped()
    }
}
