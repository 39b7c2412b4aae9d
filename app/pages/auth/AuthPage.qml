import QtQuick
import Tallivox

// The login screen: code login and password login on two tabs, and the agreement row.
Item {
    id: page
    readonly property string routeName: page.pageState.routeName
    required property AuthLogic logic
    required property AuthState pageState
    // The selected tab; its index is the login mode's value.
    readonly property int tab: page.pageState.loginMode

    // A tab change: the number moves across, the code and the password are emptied.
    function selectTab(index: int) {
        if (index === page.tab) return
        page.logic.changeLoginMode(index)
        phoneField.text = page.pageState.phoneNumber
        accountField.text = page.pageState.account
        codeRow.code = ""
        passwordField.text = ""
        page.pageState.codeFeedback.clearText()
    }

    // Enter in the number and password fields does what a click on the tab's live login button
    // does; Enter in the code field does nothing.
    function submitLogin() {
        if (page.pageState.canLogin) page.logic.loginPressed()
    }

    AssetIcon {
        anchors.fill: parent
        path: "assets/images/auth/auth_bg.png"
        fillMode: Image.PreserveAspectCrop
    }

    Rectangle {
        objectName: "card"
        width: 380
        height: Math.max(485, content.implicitHeight + 64)
        anchors.right: parent.right
        anchors.rightMargin: 64
        anchors.verticalCenter: parent.verticalCenter
        radius: 8
        color: ThemeUtil.getColor("auth_page_card_bg")

        Column {
            id: content
            x: 40
            y: 36
            width: 300

            Row {
                spacing: 8
                AssetIcon {
                    width: 29
                    height: 29
                    path: "assets/images/auth/logo.png"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.appName
                    textFormat: Text.PlainText
                    font.family: KitStyle.titleFont.family
                    font.pixelSize: 20
                    font.bold: true
                    color: ThemeUtil.getColor("auth_page_black")
                }
            }

            Item { width: 1; height: 24 }

            Row {
                spacing: 32
                AuthTab {
                    objectName: "tab0"
                    text: AuthTexts.codeLoginTab
                    selected: page.tab === 0
                    onTapped: page.selectTab(0)
                }
                AuthTab {
                    objectName: "tab1"
                    text: AuthTexts.pwdLoginTab
                    selected: page.tab === 1
                    onTapped: page.selectTab(1)
                }
            }

            Item { width: 1; height: 20 }

            Item {
                width: 300
                height: 212

                Column {
                    objectName: "codeTab"
                    width: 300
                    visible: page.tab === 0
                    spacing: 4

                    HoverInputField {
                        id: phoneField
                        objectName: "phoneField"
                        width: 300
                        hintText: AuthTexts.phoneHint
                        digitsOnly: true
                        maxLength: 11
                        onTextChanged: page.logic.setPhoneNumber(phoneField.text)
                        onAccepted: page.submitLogin()
                    }
                    AuthCodeRow {
                        id: codeRow
                        feedback: page.pageState.codeFeedback
                        canSend: page.pageState.canSendCode
                        sendLabel: page.pageState.sendCodeLabel
                        onSendTapped: page.logic.getCode()
                        onCodeEdited: (code) => page.logic.setVerifyCode(code)
                    }
                    VelmoraElevatedButton {
                        objectName: "codeLogin"
                        width: 300
                        height: 40
                        type: VelmoraElevatedButtonType.Primary
                        text: AuthTexts.login
                        busy: page.pageState.busy
                        tapAction: page.pageState.canLogin ? () => page.logic.loginPressed() : null
                    }
                    AuthLink {
                        objectName: "codeRegister"
                        topPadding: 8
                        text: AuthTexts.registerLink
                        onTapped: page.logic.openRegister(false)
                    }
                }

                Column {
                    objectName: "pwdTab"
                    width: 300
                    visible: page.tab === 1
                    spacing: 4

                    HoverInputField {
                        id: accountField
                        objectName: "accountField"
                        width: 300
                        hintText: AuthTexts.accountHint
                        digitsOnly: true
                        maxLength: 11
                        onTextChanged: page.logic.setAccount(accountField.text)
                        onAccepted: page.submitLogin()
                    }
                    HoverInputField {
                        id: passwordField
                        objectName: "passwordField"
                        width: 300
                        hintText: AuthTexts.passwordHint
                        isPassword: true
                        obscureText: true
                        onTextChanged: page.logic.setPassword(passwordField.text)
                        onAccepted: page.submitLogin()
                    }
                    VelmoraElevatedButton {
                        objectName: "pwdLogin"
                        width: 300
                        height: 40
                        type: VelmoraElevatedButtonType.Primary
                        text: AuthTexts.login
                        busy: page.pageState.busy
                        tapAction: page.pageState.canLogin ? () => page.logic.loginPressed() : null
                    }
                    Row {
                        topPadding: 8
                        spacing: 8
                        AuthLink {
                            objectName: "forgetPwd"
                            text: AuthTexts.forgetPwdLink
                            colorKey: "auth_page_gray"
                            onTapped: page.logic.openForgetPassword()
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 1
                            height: 10
                            color: ThemeUtil.getColor("auth_page_divider")
                        }
                        AuthLink {
                            objectName: "pwdRegister"
                            text: AuthTexts.registerLink
                            onTapped: page.logic.openRegister(true)
                        }
                    }
                }
            }

            Row {
                spacing: 4
                ImageCheckbox {
                    objectName: "agreementBox"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: page.pageState.agreed
                    onToggled: (checked) => page.logic.setAgreed(checked)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: AuthTexts.agreementLead
                    textFormat: Text.PlainText
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 12
                    color: ThemeUtil.getColor("auth_page_gray")
                }
                AuthLink {
                    objectName: "serviceAgreement"
                    anchors.verticalCenter: parent.verticalCenter
                    text: AuthTexts.platformAgreement
                    onTapped: page.logic.openAgreement(false)
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: AuthTexts.agreementAnd
                    textFormat: Text.PlainText
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 12
                    color: ThemeUtil.getColor("auth_page_gray")
                }
                AuthLink {
                    objectName: "privacyAgreement"
                    anchors.verticalCenter: parent.verticalCenter
                    text: AuthTexts.privacyAgreement
                    onTapped: page.logic.openAgreement(true)
                }
            }
        }
    }
}
