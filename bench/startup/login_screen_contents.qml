import QtQuick
import QtQuick.Controls

// What Tallivox's first screen shows, in a bare window: the login background picture drawn the
// same way, the card, the logo, and the screen's texts in the regular and bold faces, with stock
// controls for its fields, button and check box. The benchmark's floor for the screen itself.
ApplicationWindow {
    width: 1100
    height: 700
    visible: true

    Image {
        anchors.fill: parent
        source: "../../assets/images/auth/auth_bg.png"
        fillMode: Image.PreserveAspectCrop
    }
    Rectangle {
        width: 380
        height: 485
        radius: 8
        anchors.right: parent.right
        anchors.rightMargin: 64
        anchors.verticalCenter: parent.verticalCenter
        Column {
            x: 40
            y: 36
            width: 300
            spacing: 20
            Row {
                spacing: 8
                Image {
                    width: 29
                    height: 29
                    source: "../../assets/images/auth/logo.png"
                }
                Text {
                    text: "Tallivox"
                    font.pixelSize: 20
                    font.bold: true
                }
            }
            Row {
                spacing: 32
                Text {
                    text: "验证码登录"
                    font.pixelSize: 16
                    font.bold: true
                    color: "#0571e7"
                }
                Text {
                    text: "密码登录"
                    font.pixelSize: 16
                }
            }
            TextField {
                width: 300
                height: 40
                placeholderText: "请输入手机号"
            }
            TextField {
                width: 300
                height: 40
                placeholderText: "请输入验证码"
            }
            Button {
                width: 300
                height: 40
                text: "登录"
            }
            Text {
                text: "注册账号"
                font.pixelSize: 12
                color: "#0571e7"
            }
            Row {
                spacing: 4
                CheckBox {}
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "我已阅读并同意 平台协议 和 隐私协议"
                    font.pixelSize: 12
                }
            }
        }
    }
}
