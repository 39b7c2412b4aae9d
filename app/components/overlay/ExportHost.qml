import QtQuick
import Tallivox

// The export's window parts: the folder dialog (ExportFolderPicker), a progress card while files
// are copied, and the success box once every file is written.
Item {
    id: root
    objectName: "exportHost"
    anchors.fill: parent

    // The folder dialog, made on the first export by its file's address, so that nothing of the
    // dialogs module is loaded before; from then on it answers the requests itself.
    Loader {
        id: picker
        anchors.fill: parent
        active: false
    }

    Connections {
        target: DownloadUtil
        function onFolderRequested(initial) {
            if (picker.active) return
            picker.setSource("ExportFolderPicker.qml", { firstFolder: initial })
            picker.active = true
            if (picker.status !== Loader.Ready) {
                console.warn("the folder dialog could not be made")
                picker.active = false
                DownloadUtil.folderCancelled()
            }
        }
        function onExportEnded(succeeded) {
            if (succeeded)
                successComponent.createObject(root)
        }
    }

    // Progress of a running export, low in the window so the screen stays usable.
    Rectangle {
        objectName: "exportProgress"
        visible: DownloadUtil.exporting
        width: 240
        height: 56
        x: (root.width - width) / 2
        y: root.height - height - 40
        z: 1000
        radius: 6
        color: ThemeUtil.getColor("white")
        border.width: 1
        border.color: KitStyle.panelBorder
        Text {
            x: 16
            y: 10
            text: DownloadUtil.progressText
            textFormat: Text.PlainText
            font: KitStyle.bodyFont
            color: KitStyle.textColor
        }
        Rectangle {
            x: 16
            y: 36
            width: parent.width - 32
            height: 6
            radius: 3
            color: KitStyle.panelBorder
            Rectangle {
                width: parent.width * DownloadUtil.percent / 100
                height: parent.height
                radius: 3
                color: ThemeUtil.getColor("settings_page_blue")
            }
        }
    }

    Component {
        id: successComponent
        // 130 x 50, centred; clicks pass through to the screen below; gone after 2 s.
        Rectangle {
            id: box
            objectName: "exportSuccess"
            width: 130
            height: 50
            x: box.parent ? (box.parent.width - box.width) / 2 : 0
            y: box.parent ? (box.parent.height - box.height) / 2 : 0
            z: 1001
            radius: 8
            color: ThemeUtil.getColor("white")
            border.width: 1
            border.color: KitStyle.panelBorder
            Row {
                anchors.centerIn: parent
                spacing: 8
                AssetIcon {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    path: "assets/icons/common/icon_success.png"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: DownloadUtil.successText
                    textFormat: Text.PlainText
                    font: KitStyle.bodyFont
                    color: KitStyle.textColor
                }
            }
            Timer {
                interval: 2000
                running: true
                onTriggered: box.destroy()
            }
        }
    }
}
