import QtQuick
import Tallivox

// The SMS-code row of the account screens: the framed code field with its send-code button, and
// the code's message under it.
Column {
    id: row
    required property CodeFieldFeedback feedback
    property alias code: codeInput.text
    property bool canSend: false
    property string sendLabel

    signal sendTapped()
    signal codeEdited(string code)
    // Enter or Return in the code field.
    signal accepted()

    width: 300

    HoverContainer {
        objectName: "codeFrame"
        width: row.width
        hasError: row.feedback.hasError
        onFocusChange: (focused) => row.feedback.focusChanged(focused, codeInput.text)

        FilteredTextInput {
            id: codeInput
            objectName: "codeInput"
            x: 12
            width: parent.width - 12 - 8 - 1 - 72
            anchors.verticalCenter: parent.verticalCenter
            focus: true
            digitsOnly: true
            maxLength: 6
            hintText: AuthTexts.codeHint
            onEdited: {
                row.feedback.edited(codeInput.text)
                row.codeEdited(codeInput.text)
            }
            onAccepted: row.accepted()
        }

        Rectangle {
            x: parent.width - 72 - 1
            width: 1
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            color: ThemeUtil.getColor("auth_page_divider")
        }

        Text {
            objectName: "sendCode"
            x: parent.width - 72
            width: 72
            height: parent.height
            text: row.sendLabel
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: KitStyle.bodyFont.family
            font.pixelSize: 13
            color: ThemeUtil.getColor(row.canSend ? "auth_page_blue" : "auth_page_gray")

            MouseArea {
                anchors.fill: parent
                enabled: row.canSend
                cursorShape: row.canSend ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: row.sendTapped()
            }
        }
    }

    Text {
        objectName: "codeError"
        width: row.width
        height: 20
        verticalAlignment: Text.AlignVCenter
        text: row.feedback.errorText
        textFormat: Text.PlainText
        font.family: KitStyle.bodyFont.family
        font.pixelSize: 12
        color: ThemeUtil.getColor("auth_page_input_error")
    }
}
