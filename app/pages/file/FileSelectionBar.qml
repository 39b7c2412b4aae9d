import QtQuick
import Tallivox

// The bar of the selection's actions along the panel's lower edge: download (for one project a
// menu of the export kinds, for several all of them), rename (one project selected) and delete.
// Download is dimmed and takes no input while the program has no export.
Rectangle {
    id: root
    required property FileLogic logic
    required property FileState pageState
    readonly property bool single: root.pageState.selectionSize === 1

    height: 64
    color: FileStyle.barBackground
    radius: 12

    // Only the lower corners are round: the upper ones are squared off.
    Rectangle {
        id: topSquare
        width: parent.width
        height: 12
        color: FileStyle.barBackground
    }
    Rectangle {
        width: parent.width
        height: 1
        color: FileStyle.barBorder
    }

    Row {
        anchors.verticalCenter: parent.verticalCenter
        x: 24
        spacing: 16

        // One project: the menu of its export kinds.
        FileDownloadMenu {
            visible: root.single
            anchors.verticalCenter: parent.verticalCenter
            logic: root.logic
            audioOnly: root.pageState.singleSelectedAudioOnly
        }
        // Several: all of them, audio and document.
        VelmoraElevatedButton {
            objectName: "barDownload"
            visible: !root.single
            anchors.verticalCenter: parent.verticalCenter
            width: 88
            height: 32
            plain: true
            text: FileTexts.download
            opacity: enabled ? 1 : 0.4
            tapAction: root.logic.canExport ? () => root.logic.exportSelection("download_all") : null
        }
        VelmoraElevatedButton {
            objectName: "barRename"
            visible: root.single
            anchors.verticalCenter: parent.verticalCenter
            width: 88
            height: 32
            plain: true
            type: VelmoraElevatedButtonType.Primary
            text: FileTexts.rename
            tapAction: () => root.logic.renameSelected()
        }
        VelmoraElevatedButton {
            objectName: "barDelete"
            anchors.verticalCenter: parent.verticalCenter
            width: 88
            height: 32
            plain: true
            type: VelmoraElevatedButtonType.Danger
            text: FileTexts.deleteText
            tapAction: () => root.logic.deleteFromSelectionBar()
        }
    }
}
