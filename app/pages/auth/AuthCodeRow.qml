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

    // A sent code moves the focus on to the field it goes into; the send button is a Tab stop
    // only while it can send.
    onCanSendChanged: {
        if (!row.canSend && sendCode.activeFocus) codeInput.forceActiveFocus()
        sendCode.activeFocusOnTab = row.canSend
    }
    Component.onCompleted: sendCode.activeFocusOnTab = row.canSend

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

        // Reached with Tab while a code can be sent; Space, Return and Enter send it.
        Text {
            id: sendCode
            objectName: "sendCode"
            activeFocusOnTab: true
            Keys.onSpacePressed: event => {
                if (!event.isAutoRepeat && row.canSend) row.sendTapped()
            }
            Keys.onReturnPressed: if (row.canSend) row.sendTapped()
            Keys.onEnterPressed: if (row.canSend) row.sendTapped()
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

            // Inside the code frame, whose border is the field's own.
            FocusRing {
                anchors.margins: 2
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                controlRadius: 2
                visible: sendCode.activeFocus
            }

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
