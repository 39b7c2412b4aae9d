import QtQuick
import Tallivox

// The agreement consent frame. Reports the button used: 0 "取消", 1 "同意", -1 the close icon;
// whoever shows it closes it. The agreement names are only coloured, not links.
Rectangle {
    id: root
    signal answered(int choice)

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
                color: Qt.rgba(0, 0, 0, 0.87)
                font.family: ThemeUtil.fontFamily
                font.pixelSize: 16
                font.bold: true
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
            font.family: ThemeUtil.fontFamily
            font.pixelSize: 14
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
                    tapAction: () => root.answered(0)
                }
                VelmoraElevatedButton {
                    objectName: "agreementAgree"
                    text: AppLocalizations.agree
                    type: VelmoraElevatedButtonType.Primary
                    tapAction: () => root.answered(1)
                }
            }
        }
    }

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 12
        anchors.rightMargin: 12
        onClicked: root.answered(-1)
    }
}
