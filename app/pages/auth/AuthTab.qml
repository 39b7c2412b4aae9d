import QtQuick
import Tallivox

// One tab of the login screen's tab bar; the selected one is blue and underlined.
Item {
    id: tab
    property string text
    property bool selected: false
    signal tapped()

    width: label.implicitWidth
    height: 32

    Text {
        id: label
        text: tab.text
        textFormat: Text.PlainText
        font.family: KitStyle.bodyFont.family
        font.pixelSize: 16
        font.bold: tab.selected
        color: ThemeUtil.getColor(tab.selected ? "auth_page_blue" : "auth_page_black")
    }
    Rectangle {
        visible: tab.selected
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: 24
        height: 2
        radius: 1
        color: ThemeUtil.getColor("auth_page_blue")
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: tab.tapped() }
}
