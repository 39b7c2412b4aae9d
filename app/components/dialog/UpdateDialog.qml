import QtQuick
import QtQuick.Controls
import Tallivox

// The update notice: the new version's name over its change log, "取消" and "安装". Reports the
// button used as a DialogAnswer: Cancel "取消", Close the close icon, Install "安装" (which does
// not close the notice itself).
Rectangle {
    id: root
    property string versionName
    property string changeLog
    signal answered(int answer)  // a DialogAnswer

    implicitWidth: 408
    implicitHeight: column.implicitHeight + 40
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: ThemeUtil.getColor("white")
    focus: true
    Keys.onReturnPressed: root.answered(DialogAnswer.Install)
    Keys.onEnterPressed: root.answered(DialogAnswer.Install)

    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40

        Row {
            spacing: 8
            AssetIcon {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                path: "assets/icons/common/icon_info.png"
            }
            Text {
                objectName: "noticeTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: UpdateTexts.newVersionLead + root.versionName
                textFormat: Text.PlainText
                color: ThemeUtil.getColor("feedback_dialog_title_text")
                font.pixelSize: 16
                font.bold: true
            }
        }

        Item { width: 1; height: 16 }

        ScrollView {
            objectName: "changeLogBox"
            width: parent.width
            height: 132
            clip: true
            contentWidth: availableWidth
            Text {
                width: parent.width
                text: root.changeLog
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemeUtil.getColor("feedback_dialog_title_text")
                font.pixelSize: 14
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
                UpdateDialogButton {
                    objectName: "noticeCancel"
                    text: UpdateTexts.cancel
                    groundColor: "feedback_dialog_cancel_btn_bg"
                    textColor: "feedback_dialog_second_title_text"
                    onClicked: root.answered(DialogAnswer.Cancel)
                }
                UpdateDialogButton {
                    objectName: "noticeInstall"
                    text: UpdateTexts.install
                    groundColor: "feedback_dialog_sure_btn_bg"
                    textColor: "feedback_dialog_sure_btn_text"
                    onClicked: root.answered(DialogAnswer.Install)
                }
            }
        }
    }

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        onClicked: root.answered(DialogAnswer.Close)
    }
}
