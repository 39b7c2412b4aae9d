import QtQuick
import QtQuick.Controls
import Tallivox

// The switch dialog's 536 x 480 panel: the recorders on the left, the highlighted one's details
// on the right, Cancel and Confirm. The list is the one of the opening; a failed confirmation
// reads it again.
Rectangle {
    id: root
    objectName: "multiDeviceDialog"
    property alias switchLogTag: logic.switchLogTag
    readonly property MultiDeviceDialogLogic logic: logic
    signal closeRequested(var result)

    implicitWidth: 536
    implicitHeight: 480
    width: implicitWidth
    height: implicitHeight
    radius: 8
    color: DeviceStyle.panel
    border.width: 0.5
    border.color: DeviceStyle.panelBorder

    MultiDeviceDialogLogic { id: logic }
    Component.onCompleted: logic.open()
    Component.onDestruction: logic.close()

    DialogCloseButton {
        objectName: "multiDeviceClose"
        // The 16 px picture 12 px from the corner.
        x: root.width - 12 - 20
        y: 12 - 4
        onClicked: {
            logic.close()
            root.closeRequested(false)
        }
    }

    Text {
        x: 24
        y: 24
        text: AppLocalizations.deviceSwitchTitle
        textFormat: Text.PlainText
        font: KitStyle.titleFont
        color: DeviceStyle.text
    }

    Rectangle {
        id: list
        x: 24
        y: 64
        width: 240
        height: 314
        color: DeviceStyle.panel
        border.width: 1
        border.color: DeviceStyle.panelBorder

        ListView {
            id: rows
            objectName: "multiDeviceList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: logic.rows
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: MultiDeviceListRow {
                required property var modelData
                required property int index
                objectName: "multiDeviceRow" + index
                width: ListView.view.width
                name: modelData.name
                selected: modelData.selected
            }

            // A tap on a row highlights its recorder.
            TapHandler {
                onTapped: point => {
                    const row = rows.indexAt(point.position.x + rows.contentX, point.position.y + rows.contentY)
                    if (row >= 0) logic.tapRow(row)
                }
            }
        }
    }

    Column {
        objectName: "multiDeviceDetails"
        x: list.x + list.width + 16
        y: list.y
        width: root.width - x - 24
        spacing: 12
        visible: logic.details.present

        Text {
            objectName: "multiDeviceName"
            width: parent.width
            text: logic.details.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            font: KitStyle.titleFont
            color: DeviceStyle.text
        }
        AssetIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            path: "assets/icons/device/zx8.svg"
        }
        DeviceDetailRows {
            details: logic.details
            barWidth: 216
            rowGap: 18
        }
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 8

        VelmoraElevatedButton {
            objectName: "multiDeviceCancel"
            text: AppLocalizations.cancel
            tapAction: () => {
                logic.cancel()
                root.closeRequested(false)
            }
        }
        VelmoraElevatedButton {
            objectName: "multiDeviceConfirm"
            type: VelmoraElevatedButtonType.Primary
            text: AppLocalizations.confirm
            tapAction: () => {
                if (logic.confirm()) root.closeRequested(true)
            }
        }
    }
}
