import QtQuick
import Tallivox

// Registration (argument 2) and password reset (argument 1): phone, password twice, SMS code.
Item {
    id: page
    readonly property string routeName: page.pageState.routeName
    required property RegisterLogic logic
    required property RegisterState pageState
    readonly property bool resetting: page.pageState.mode === RegisterMode.ForgetPwd

    // Enter in any field does what a click on the live submit button does.
    function submit() {
        if (page.pageState.canSubmit) page.logic.submit()
    }

    AssetIcon {
        anchors.fill: parent
        path: "assets/images/auth/auth_bg.png"
        fillMode: Image.PreserveAspectCrop
    }

    SoftShadow {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: 8
    }

    Rectangle {
        id: card
        objectName: "card"
        width: 380
        height: Math.max(426, content.implicitHeight + 56)
        anchors.right: parent.right
        anchors.rightMargin: 64
        anchors.verticalCenter: parent.verticalCenter
        radius: 8
        color: ThemeUtil.getColor("white")

        Column {
            id: content
            x: 40
            y: 28
            width: 300
            spacing: 4

            Row {
                objectName: "backRow"
                spacing: 4
                bottomPadding: 16
                AssetIcon {
                    objectName: "backArrow"
                    width: 24
                    height: 24
                    path: "assets/icons/common/register_back.png"
                }
                // As tall as the arrow: centred on it, not on the row with its bottom padding.
                Text {
                    objectName: "title"
                    height: 24
                    verticalAlignment: Text.AlignVCenter
                    text: page.resetting ? AuthTexts.resetTitle : AuthTexts.registerTitle
                    textFormat: Text.PlainText
                    font.family: KitStyle.titleFont.family
                    font.pixelSize: 18
                    font.bold: true
                    color: ThemeUtil.getColor("auth_page_black")
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                TapHandler { onTapped: page.logic.back() }
            }

            HoverInputField {
                id: phoneField
                objectName: "phoneField"
                width: 300
                hintText: AuthTexts.phoneHint
                digitsOnly: true
                maxLength: 11
                onTextChanged: page.logic.setPhoneNumber(phoneField.text)
                onAccepted: page.submit()
            }
            HoverInputField {
                id: passwordField
                objectName: "passwordField"
                width: 300
                hintText: AuthTexts.passwordHint
                isPassword: true
                strictPassword: true
                obscureText: true
                maxLength: 16
                onTextChanged: page.logic.setPassword(passwordField.text)
                onAccepted: page.submit()
            }
            HoverInputField {
                id: confirmField
                objectName: "confirmField"
                width: 300
                hintText: AuthTexts.confirmHint
                isPassword: true
                strictPassword: true
                obscureText: true
                maxLength: 16
                onTextChanged: page.logic.setConfirmPassword(confirmField.text)
                onAccepted: page.submit()
            }
            AuthCodeRow {
                feedback: page.pageState.codeFeedback
                canSend: page.pageState.canSendCode
                sendLabel: page.pageState.sendCodeLabel
                onSendTapped: page.logic.sendVerifyCode()
                onCodeEdited: (code) => page.logic.setVerifyCode(code)
                onAccepted: page.submit()
            }
            VelmoraElevatedButton {
                objectName: "submit"
                width: 300
                height: 40
                type: VelmoraElevatedButtonType.Primary
                text: page.resetting ? AuthTexts.resetSubmit : AuthTexts.registerSubmit
                busy: page.pageState.busy
                tapAction: page.pageState.canSubmit ? () => page.logic.submit() : null
            }
        }
    }
}
