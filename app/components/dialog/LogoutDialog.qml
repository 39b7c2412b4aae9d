import QtQuick
import Tallivox

// The logout confirmation frame. Reports the button used: 0 "取消", 1 "退出登录", -1 the close
// icon; whoever shows it closes it.
Rectangle {
    id: root
    signal answered(int choice)

    implicitWidth: 408
    implicitHeight: column.implicitHeight + 28 + 32
    width: implicitWidth
    height: implicitHeight
    radius: 9
    color: ThemeUtil.getColor("white")

    Column {
        id: column
        x: 32
        y: 28
        width: root.width - 64

        Row {
            spacing: 8
            DialogIcon {
                iconType: DialogIconType.Warn
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.logout
                color: Qt.rgba(0, 0, 0, 0.87)
                font.family: ThemeUtil.fontFamily
                font.pixelSize: 16
                font.bold: true
            }
        }

        Item { width: 1; height: 20 }

        Text {
            width: parent.width
            leftPadding: 32
            text: AppLocalizations.logoutMessage
            wrapMode: Text.Wrap
            color: Qt.rgba(0, 0, 0, 0.87)
            font.family: ThemeUtil.fontFamily
            font.pixelSize: 14
        }

        Item { width: 1; height: 24 }

        Item {
            width: parent.width
            height: buttons.height
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 12
                VelmoraElevatedButton {
                    objectName: "logoutCancel"
                    text: AppLocalizations.cancel
                    type: VelmoraElevatedButtonType.Primary
                    tapAction: () => root.answered(0)
                }
                VelmoraElevatedButton {
                    objectName: "logoutConfirm"
                    text: AppLocalizations.logout
                    type: VelmoraElevatedButtonType.Info
                    tapAction: () => root.answered(1)
                }
            }
        }
    }

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.answered(-1)
    }
}
