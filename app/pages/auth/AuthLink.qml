import QtQuick
import Tallivox

// A tappable text of the account screens, with a hand pointer. Reached with Tab (a click gives no
// focus); Space, Return and Enter tap it, and a ring shows the focus.
Text {
    id: link
    property string colorKey: "auth_page_blue"
    signal tapped()

    activeFocusOnTab: true
    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat) link.tapped()
    }
    Keys.onReturnPressed: link.tapped()
    Keys.onEnterPressed: link.tapped()

    textFormat: Text.PlainText
    font.family: KitStyle.bodyFont.family
    font.pixelSize: 12
    color: ThemeUtil.getColor(link.colorKey)

    // Around the text itself, not the padding above it.
    FocusRing {
        anchors.topMargin: link.topPadding - 3
        controlRadius: 2
        visible: link.activeFocus
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: link.tapped()
    }
}
