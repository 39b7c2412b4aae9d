import QtQuick
import QtQuick.Controls
import Tallivox

// The update window: the entry's change log, the download's progress and the install, following
// the registered download controller. Reports the button used as a DialogAnswer: StartDownload
// ("安装更新包", "重试"), Install ("重启更新"), CancelDownload ("取消" while downloading), Close
// ("下次再说") and Dismiss ("跳过此版本", "取消" after a failure).
Rectangle {
    id: root
    property var updateEntry
    property DownloadController controller
    signal answered(int answer)  // a DialogAnswer

    readonly property int status: root.controller ? root.controller.status : DownloadStatus.Init
    readonly property bool showsProgress: root.status === DownloadStatus.Downloading
                                          || root.status === DownloadStatus.Error

    implicitWidth: 620
    implicitHeight: 444
    width: implicitWidth
    height: implicitHeight
    radius: 8
    color: ThemeUtil.getColor("white")
    focus: true
    Keys.onReturnPressed: primary.visible ? primary.clicked() : secondary.clicked()
    Keys.onEnterPressed: primary.visible ? primary.clicked() : secondary.clicked()

    Rectangle {
        id: panel
        anchors.fill: parent
        radius: 8
        color: ThemeUtil.getColor("file_table_header_background")

        Item {
            id: head
            x: 20
            y: 8 + 20
            width: panel.width - 40
            height: 60

            RoundedPicture {
                id: iconFrame
                objectName: "windowIcon"
                width: 60
                height: 60
                radius: 12
                path: "assets/images/icon.png"
            }
            Column {
                anchors.left: iconFrame.right
                anchors.leftMargin: 15
                anchors.verticalCenter: iconFrame.verticalCenter
                spacing: 4
                Text {
                    objectName: "windowTitle"
                    text: "Tallivox " + (root.updateEntry ? root.updateEntry.newAppVerName || "" : "")
                    textFormat: Text.PlainText
                    color: ThemeUtil.getColor("feedback_dialog_title_text")
                    font.pixelSize: 18
                    font.bold: true
                }
                Text {
                    objectName: "windowSubtitle"
                    text: root.status === DownloadStatus.Downloading ? UpdateTexts.downloadingTitle
                        : root.status === DownloadStatus.Completed ? UpdateTexts.downloadedTitle
                        : root.status === DownloadStatus.Error ? UpdateTexts.pausedTitle
                        : UpdateTexts.changeLogTitle
                    color: ThemeUtil.getColor("feedback_dialog_title_text")
                    font.pixelSize: 16
                }
            }
        }

        Rectangle {
            id: middle
            x: 20 + 76
            anchors.top: head.bottom
            anchors.topMargin: 16
            anchors.bottom: buttons.top
            anchors.bottomMargin: 16
            width: panel.width - x - 20
            radius: 8
            color: ThemeUtil.getColor("white")
            border.width: 1
            border.color: ThemeUtil.getColor("settings_page_divider")

            ScrollView {
                anchors.fill: parent
                anchors.margins: 12
                visible: !root.showsProgress
                clip: true
                contentWidth: availableWidth
                Text {
                    objectName: "windowChangeLog"
                    width: parent.width
                    text: root.updateEntry ? root.updateEntry.changeLog || "" : ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: ThemeUtil.getColor("auth_page_gray")
                    font.pixelSize: 16
                }
            }

            Column {
                visible: root.showsProgress
                x: 32
                width: middle.width - 64
                anchors.verticalCenter: parent.verticalCenter
                spacing: 48
                Rectangle {
                    objectName: "progressTrack"
                    width: parent.width
                    height: 10
                    radius: 5
                    color: ThemeUtil.getColor("settings_page_divider")
                    Rectangle {
                        objectName: "progressFill"
                        width: parent.width * (root.controller ? root.controller.progress : 0)
                        height: parent.height
                        radius: 5
                        color: ThemeUtil.getColor("auth_page_gray")
                    }
                }
                Text {
                    objectName: "progressText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.status === DownloadStatus.Error ? UpdateTexts.paused
                        : root.controller ? root.controller.timeLeftText : ""
                    color: ThemeUtil.getColor("feedback_dialog_title_text")
                    font.pixelSize: 14
                }
            }
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            spacing: 20
            UpdateDialogButton {
                id: secondary
                objectName: "windowSecondary"
                fixedWidth: 120
                cornerRadius: 6
                topPadding: 12
                bottomPadding: 12
                groundColor: "white"
                textColor: "feedback_dialog_title_text"
                borderColor: "settings_page_divider"
                text: root.status === DownloadStatus.Init ? UpdateTexts.skipVersion
                    : root.status === DownloadStatus.Completed ? UpdateTexts.later
                    : UpdateTexts.cancel
                onClicked: root.answered(root.status === DownloadStatus.Downloading ? DialogAnswer.CancelDownload
                                         : root.status === DownloadStatus.Completed ? DialogAnswer.Close
                                         : DialogAnswer.Dismiss)
            }
            UpdateDialogButton {
                id: primary
                objectName: "windowPrimary"
                visible: root.status !== DownloadStatus.Downloading
                fixedWidth: 120
                cornerRadius: 6
                topPadding: 12
                bottomPadding: 12
                groundColor: "feedback_dialog_sure_btn_bg"
                textColor: "feedback_dialog_sure_btn_text"
                text: root.status === DownloadStatus.Completed ? UpdateTexts.restartUpdate
                    : root.status === DownloadStatus.Error ? UpdateTexts.retry
                    : UpdateTexts.installPackage
                onClicked: root.answered(root.status === DownloadStatus.Completed ? DialogAnswer.Install
                                         : DialogAnswer.StartDownload)
            }
        }
    }
}
