import QtQuick
import Tallivox

// A scene filter button of the project list: 32 high, the text 14 px with 16 px either side.
Rectangle {
    id: root
    property string text
    property bool checked: false
    signal pressed()

    width: label.implicitWidth + 32
    height: 32
    radius: 4
    color: ThemeUtil.getColor(root.checked ? "file_header_button_checked_background"
                                           : "file_header_button_not_checked_background")
    activeFocusOnTab: true
    border.width: root.activeFocus ? 1 : 0
    border.color: FileStyle.blue

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: ThemeUtil.getColor(root.checked ? "file_header_button_checked_font"
                                               : "file_header_button_not_checked_font")
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.pressed() }
    Keys.onReturnPressed: root.pressed()
    Keys.onSpacePressed: root.pressed()
}
