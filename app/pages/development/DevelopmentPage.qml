import QtQuick
import QtQuick.Controls
import Tallivox

// The /development screen (nothing links to it): the record-without-recorder switch, and the USB
// loopback test, whose dialog takes a serial port's path. The run's progress and end show under
// its row; every exchange is in the application log.
Rectangle {
    id: page
    required property DevelopmentLogic logic
    required property DevelopmentState pageState

    color: ThemeUtil.getColor("white")

    Text {
        id: title
        objectName: "developmentTitle"
        x: 16
        y: 16
        text: "开发者工具"
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 20
        font.weight: Font.DemiBold
        color: ThemeUtil.getColor("auth_page_black")
    }

    Column {
        anchors.top: title.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 8

        Item {
            objectName: "recordWithoutDeviceRow"
            width: parent.width
            height: 48
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "未插入设备可开启录音"
                font.family: ThemeUtil.fontFamily
                font.pixelSize: 16
                color: ThemeUtil.getColor("auth_page_black")
            }
            CommonSwitch {
                objectName: "recordWithoutDeviceSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                value: page.pageState.enableRecordWithoutDevice
                onChanged: value => page.logic.setEnableRecordWithoutDevice(value)
            }
        }

        ItemDelegate {
            id: loopbackRow
            objectName: "loopbackRow"
            width: parent.width
            height: 64
            padding: 0
            background: Rectangle {
                color: loopbackRow.hovered || loopbackRow.visualFocus ? ThemeUtil.getColor("file_table_row_hover_background")
                                                                       : ThemeUtil.getColor("white")
                radius: 8
            }
            contentItem: Row {
                leftPadding: 8
                spacing: 12
                AssetIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    path: "assets/icons/development/usb.svg"
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        text: "USB 回环测试"
                        font.family: ThemeUtil.fontFamily
                        font.pixelSize: 16
                        color: ThemeUtil.getColor("auth_page_black")
                    }
                    Text {
                        text: "点击后输入串口路径进行测试"
                        font.family: ThemeUtil.fontFamily
                        font.pixelSize: 13
                        color: ThemeUtil.getColor("settings_page_second_text")
                    }
                }
            }
            onClicked: {
                pathField.text = ""
                loopbackDialog.open()
            }
        }

        Text {
            objectName: "loopbackStatus"
            visible: text.length > 0
            width: parent.width
            leftPadding: 44
            wrapMode: Text.Wrap
            text: page.pageState.loopbackStatus
            textFormat: Text.PlainText
            font.family: ThemeUtil.fontFamily
            font.pixelSize: 13
            color: ThemeUtil.getColor("settings_page_second_text")
        }
    }

    // A plain dialog that a click outside or Escape closes; Enter starts the test.
    Popup {
        id: loopbackDialog
        objectName: "loopbackDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, page.width - 32)
        modal: true
        focus: true
        padding: 20
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onOpened: pathField.forceActiveFocus()

        function start() {
            const typed = pathField.text
            loopbackDialog.close()
            page.logic.startLoopbackTest(typed)
        }

        background: Rectangle {
            radius: 12
            color: ThemeUtil.getColor("white")
        }
        Column {
            width: loopbackDialog.availableWidth
            spacing: 16
            Text {
                text: "输入串口路径"
                font.family: ThemeUtil.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: ThemeUtil.getColor("auth_page_black")
            }
            TextField {
                id: pathField
                objectName: "loopbackPathField"
                width: parent.width
                placeholderText: "/dev/ttyACM0"
                font.family: ThemeUtil.fontFamily
                font.pixelSize: 14
                onAccepted: loopbackDialog.start()
            }
            Row {
                anchors.right: parent.right
                spacing: 12
                VelmoraElevatedButton {
                    objectName: "loopbackCancel"
                    text: "取消"
                    type: VelmoraElevatedButtonType.Info
                    plain: true
                    tapAction: () => loopbackDialog.close()
                }
                VelmoraElevatedButton {
                    objectName: "loopbackStart"
                    text: "开始测试"
                    type: VelmoraElevatedButtonType.Primary
                    tapAction: () => loopbackDialog.start()
                }
            }
        }
    }
}
