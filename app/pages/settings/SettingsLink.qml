import QtQuick
import Tallivox

// A link of the settings screen: blue text, a lighter blue under the pointer, no hover overlay.
// Tab reaches it; Enter or Space uses it.
Text {
    id: root
    property real textScale: 1
    signal activated()

    textFormat: Text.PlainText
    font.family: ThemeUtil.fontFamily
    font.pixelSize: 14 * root.textScale
    color: hover.hovered ? SettingsStyle.linkHover : ThemeUtil.getColor("settings_page_blue_text")
    activeFocusOnTab: true
    font.underline: root.activeFocus

    Keys.onReturnPressed: root.activated()
    Keys.onEnterPressed: root.activated()
    Keys.onSpacePressed: root.activated()

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: root.activated()
    }
}
