import QtQuick
import Tallivox

// The agreement consent frame. Reports the button used as a DialogAnswer: Cancel "取消",
// Confirm "同意", Close the close icon; whoever shows it closes it. The agreement names are only coloured, not links.
Rectangle {
    id: root
    signal answered(int answer)  // a DialogAnswer

    function escaped(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }
    function run(text, color) {
        return "<font color=\"" + color + "\">" + escaped(text) + "</font>"
    }

    implicitWidth: 408
    implicitHeight: column.implicitHeight + 28 + 32
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: ThemeUtil.getColor("white")

    Column {
        id: column
        x: 32
        y: 28
        width: root.width - 64

        Row {
            width: parent.width
            spacing: 8
            DialogIcon {
                iconType: DialogIconType.Info
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.agreementTitle
                wrapMode: Text.Wrap
                color: KitStyle.textColor
                font: KitStyle.titleFont
            }
        }

        Item { width: 1; height: 16 }

        Text {
            objectName: "agreementText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            color: ThemeUtil.getColor("auth_page_gray")
            font: KitStyle.bodyFont
            text: {
                const dark = ThemeUtil.getColor("auth_page_black")
                return root.escaped(AppLocalizations.agreementLead) + root.run(AppLocalizations.platformAgreement, dark)
                     + root.escaped(AppLocalizations.agreementAnd) + root.run(AppLocalizations.privacyAgreement, dark)
            }
        }

        Item { width: 1; height: 24 }

        Item {
            width: parent.width
            height: buttons.height
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                VelmoraElevatedButton {
                    objectName: "agreementCancel"
                    text: AppLocalizations.cancel
                    type: VelmoraElevatedButtonType.Info
                    tapAction: () => root.answered(DialogAnswer.Cancel)
                }
                VelmoraElevatedButton {
                    objectName: "agreementAgree"
                    text: AppLocalizations.agree
                    type: VelmoraElevatedButtonType.Primary
                    tapAction: () => root.answered(DialogAnswer.Confirm)
                }
            }
        }
    }

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 12
        anchors.rightMargin: 12
        onClicked: root.answered(DialogAnswer.Close)
    }
}
