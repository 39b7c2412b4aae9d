import QtQuick
import Tallivox

// A bordered text field for a phone number (clear button) or a password (eye toggle). Its border
// and the message under it follow focus, pointer and the field's check; nothing is shown as an
// error before the field has had the focus once. Edits, typed or pasted, keep only what the
// field accepts (`digitsOnly`, `maxLength`). The owner reads and sets `text`.
FocusScope {
    id: root
    property alias text: input.text
    property string hintText
    property bool digitsOnly: false
    // At most this many characters; 0 for no cap.
    property int maxLength: 0
    property bool obscureText: false
    property bool isPassword: false
    // The registration rules' messages for a password field.
    property bool strictPassword: false
    property string borderColorKey: "auth_page_input_border"
    property string hoverBorderColorKey: "settings_page_blue_border"
    property string focusBorderColorKey: "auth_page_blue"
    property string errorBorderColorKey: "auth_page_input_error"

    property bool obscure: true
    property bool touched: false
    property bool hasError: false
    property string errorText: ""
    property bool eyeHovered: false
    property string borderKey: root.borderColorKey
    readonly property bool hovered: hover.hovered
    readonly property bool focused: input.activeFocus

    // Enter or Return in the field.
    signal accepted()

    implicitWidth: 300
    implicitHeight: box.height + message.height

    Component.onCompleted: {
        root.obscure = root.obscureText
        root.refresh()
    }
    onFocusedChanged: root.refresh()
    onHoveredChanged: root.refresh()

    // The border rule, run after every change that redraws the field.
    function refresh() {
        const fails = HoverInputRules.fails(input.text, root.isPassword)
        if (root.focused) {
            root.touched = true
            root.errorText = ""
            root.hasError = fails
            root.borderKey = root.focusBorderColorKey
        } else if (root.hovered) {
            root.borderKey = root.hoverBorderColorKey
        } else if (root.touched) {
            root.hasError = fails
            root.errorText = HoverInputRules.message(input.text, root.isPassword, root.strictPassword, root.errorText)
            root.borderKey = root.hasError ? root.errorBorderColorKey : root.borderColorKey
        } else {
            root.borderKey = root.borderColorKey
        }
    }

    Rectangle {
        id: box
        objectName: "box"
        width: root.width
        height: 40
        radius: 3
        color: ThemeUtil.getColor("auth_page_card_bg")
        border.width: 1
        border.color: ThemeUtil.getColor(root.borderKey)

        FilteredTextInput {
            id: input
            objectName: "input"
            anchors.left: parent.left
            anchors.right: suffix.left
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            focus: true
            digitsOnly: root.digitsOnly
            maxLength: root.maxLength
            hintText: root.hintText
            echoMode: root.isPassword && root.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            inputMethodHints: root.digitsOnly ? Qt.ImhDigitsOnly
                : root.isPassword ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText) : Qt.ImhNone
            onEdited: root.refresh()
            onAccepted: root.accepted()
        }

        Item {
            id: suffix
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: root.isPassword || input.text.length > 0 ? 24 : 0
            height: 24

            AssetIcon {
                objectName: "eyeToggle"
                visible: root.isPassword
                anchors.fill: parent
                path: root.obscure
                    ? (root.eyeHovered ? "assets/images/auth/close_eye_hover.png" : "assets/images/auth/close_eye.png")
                    : (root.eyeHovered ? "assets/images/auth/open_eye_hover.png" : "assets/images/auth/open_eye.png")

                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onEntered: root.eyeHovered = true
                    onExited: root.eyeHovered = false
                    onClicked: root.obscure = !root.obscure
                }
            }

            AssetIcon {
                objectName: "clearButton"
                visible: !root.isPassword && input.text.length > 0
                anchors.centerIn: parent
                width: 16
                height: 16
                path: "assets/icons/common/icon_close.png"

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    cursorShape: Qt.PointingHandCursor
                    onClicked: input.clear()
                }
            }
        }
    }

    Text {
        id: message
        objectName: "errorLine"
        anchors.top: box.bottom
        width: root.width
        height: Math.max(20, implicitHeight)
        verticalAlignment: Text.AlignVCenter
        text: root.errorText
        textFormat: Text.PlainText
        font.family: KitStyle.bodyFont.family
        font.pixelSize: 12
        color: ThemeUtil.getColor("auth_page_input_error")
    }

    HoverHandler {
        id: hover
    }
}
