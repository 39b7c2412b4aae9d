import QtQuick
import QtQuick.Dialogs
import Tallivox

// The export's window parts: the desktop's folder dialog (through the portal where there is
// one), a progress card while files are copied, and the success box once every file is written.
Item {
    id: root
    objectName: "exportHost"
    anchors.fill: parent

    FolderDialog {
        id: folderDialog
        objectName: "exportFolderDialog"
        // Without a native dialog (no portal, no platform dialog) Qt shows its own inside this
        // window; the window is known only once the host is placed, so it is bound, not looked up.
        parentWindow: root.Window.window
        onAccepted: DownloadUtil.folderChosen(folderDialog.selectedFolder)
        onRejected: DownloadUtil.folderCancelled()
    }

    Connections {
        target: DownloadUtil
        function onFolderRequested(initial) {
            if (initial.toString() !== "")
                folderDialog.currentFolder = initial
            folderDialog.open()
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
