import QtQuick
import Tallivox

// A check box of the settings screen with its label (14 px semi-bold) and, indented 24 px below
// them, its hint.
Column {
    id: root
    property bool checked: false
    property string label
    property string hint
    property real textScale: 1
    property bool darkGround: false
    signal toggled()

    spacing: 8

    Row {
        spacing: 6
        ImageCheckbox {
            objectName: "checkBox"
            anchors.verticalCenter: parent.verticalCenter
            checked: root.checked
            checkedImage: "assets/images/auth/checked.svg"
            uncheckedImage: "assets/images/auth/uncheck.svg"
            hoverImage: "assets/images/auth/hovercheck.svg"
            onToggled: root.toggled()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font.family: ThemeUtil.fontFamily
            font.pixelSize: 14 * root.textScale
            font.weight: Font.DemiBold
            color: SettingsStyle.pageText("settings_page_second_text", root.darkGround)
        }
    }

    Text {
        x: 24
        width: root.width - 24
        text: root.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 12 * root.textScale
        color: SettingsStyle.pageText("settings_page_gray_border", root.darkGround)
    }
}
