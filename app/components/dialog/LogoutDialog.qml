import QtQuick
import Tallivox

// The logout confirmation frame. Reports the button used as a DialogAnswer: Cancel "取消", Confirm
// "退出登录", Close the close icon; whoever shows it closes it.
Rectangle {
    id: root
    signal answered(int answer)  // a DialogAnswer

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
                color: KitStyle.textColor
                font: KitStyle.titleFont
            }
        }

        Item { width: 1; height: 20 }

        Text {
            width: parent.width
            leftPadding: 32
            text: AppLocalizations.logoutMessage
            wrapMode: Text.Wrap
            color: KitStyle.textColor
            font: KitStyle.bodyFont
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
                    tapAction: () => root.answered(DialogAnswer.Cancel)
                }
                VelmoraElevatedButton {
                    objectName: "logoutConfirm"
                    text: AppLocalizations.logout
                    type: VelmoraElevatedButtonType.Info
                    tapAction: () => root.answered(DialogAnswer.Confirm)
                }
            }
        }
    }

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.answered(DialogAnswer.Close)
    }
}
