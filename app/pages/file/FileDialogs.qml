import QtQuick
import QtQuick.Controls
import Tallivox

// The dialogs the list controller asks for: the delete confirmation, the questions about a running
// copy, and the name dialog. Each answers the controller once.
Item {
    id: root
    required property FileLogic logic

    function open(kind: int, title: string, projectId: var, name: string) {
        if (kind === FileDialog.DeleteConfirm) {
            deleteConfirm.title = title
            deleteDialog.open()
        } else if (kind === FileDialog.TransferringDelete) {
            transferDialog.frame.title = title
            transferDialog.frame.message = FileTexts.transferringDeleteBody
            transferDialog.frame.iconType = DialogIconType.None
            transferDialog.frame.actions = [{ text: FileTexts.cancel, isPrimary: false,
                                              onPressed: () => root.logic.dialogAnswered(false) },
                                            { text: FileTexts.deleteText, isPrimary: true,
                                              onPressed: () => root.logic.dialogAnswered(true) }]
            transferDialog.open()
        } else if (kind === FileDialog.TransferringRename) {
            transferDialog.frame.title = title
            transferDialog.frame.message = FileTexts.transferringRenameBody
            transferDialog.frame.iconType = DialogIconType.Info
            transferDialog.frame.actions = [{ text: FileTexts.cancel, isPrimary: false,
                                              onPressed: () => root.logic.dialogAnswered(false) },
                                            { text: FileTexts.continueRename, isPrimary: true,
                                              onPressed: () => root.logic.dialogAnswered(true) }]
            transferDialog.open()
        } else if (kind === FileDialog.Rename) {
            renameDialog.projectId = projectId
            renameField.text = name
            renameDialog.open()
            renameField.forceActiveFocus()
            renameField.selectAll()
        }
    }

    ModalDialog {
        id: deleteDialog
        objectName: "fileDeleteDialog"
        dismissible: true
        onFinished: result => root.logic.dialogAnswered(result === true)
        ConfirmDialog {
            id: deleteConfirm
            objectName: "fileDeleteConfirm"
            type: ConfirmDialogType.Error
            showIcon: false
            content: FileTexts.deleteBody
            onCloseRequested: result => deleteDialog.done(result)
            actions: [
                VelmoraElevatedButton {
                    objectName: "fileDeleteCancel"
                    width: 60
                    height: 32
                    type: VelmoraElevatedButtonType.Info
                    text: FileTexts.cancel
                    tapAction: () => deleteConfirm.closeRequested(false)
                },
                VelmoraElevatedButton {
                    objectName: "fileDeleteOk"
                    width: 60
                    height: 32
                    type: VelmoraElevatedButtonType.Danger
                    text: FileTexts.deleteText
                    tapAction: () => deleteConfirm.closeRequested(true)
                }
            ]
        }
    }

    ModalDialog {
        id: transferDialog
        objectName: "fileTransferDialog"
        readonly property CommonDialog frame: transferFrame
        // The buttons answer; the close icon leaves the question unanswered (nothing is done).
        // Each closes the dialog.
        CommonDialog {
            id: transferFrame
            objectName: "fileTransferFrame"
            onCloseRequested: result => transferDialog.done(result)
        }
        onOpened: transferFrame.acted = false
    }

    ModalDialog {
        id: renameDialog
        objectName: "fileRenameDialog"
        dismissible: true
        property var projectId: 0
        function confirm() {
            if (root.logic.confirmRename(renameDialog.projectId, renameField.text)) renameDialog.close()
        }
        Rectangle {
            width: 450
            height: renameColumn.implicitHeight + 48
            radius: 9
            color: FileStyle.white
            border.width: 0.5
            border.color: FileStyle.panelBorder
            signal closeRequested(var result)

            Column {
                id: renameColumn
                x: 24
                y: 24
                width: parent.width - 48
                Item {
                    width: parent.width
                    height: 24
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: FileTexts.renameTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: FileStyle.nameText
                    }
                    AssetIcon {
                        objectName: "fileRenameClose"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 16
                        height: 16
                        path: "assets/icons/common/icon_close.png"
                        TapHandler { onTapped: renameDialog.close() }
                    }
                }
                Item { width: 1; height: 20 }
                Rectangle {
                    width: 344
                    height: 32
                    radius: 3
                    color: FileStyle.white
                    border.width: 1
                    border.color: renameField.text === "" ? FileStyle.fieldEmpty
                                  : renameField.activeFocus ? FileStyle.fieldFocus : FileStyle.panelBorder
                    TextInput {
                        id: renameField
                        objectName: "fileRenameField"
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        verticalAlignment: TextInput.AlignVCenter
                        clip: true
                        maximumLength: 50
                        selectByMouse: true
                        font.pixelSize: 14
                        color: FileStyle.nameText
                        Keys.onReturnPressed: renameDialog.confirm()
                        Keys.onEnterPressed: renameDialog.confirm()
                    }
                }
                Item { width: 1; height: 8 }
                Text {
                    text: FileTexts.renameNote
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: FileStyle.hintText
                }
                Item { width: 1; height: 20 }
                Item {
                    width: parent.width
                    height: 32
                    Row {
                        anchors.right: parent.right
                        spacing: 8
                        VelmoraElevatedButton {
                            objectName: "fileRenameCancel"
                            width: 60
                            height: 32
                            type: VelmoraElevatedButtonType.Info
                            text: FileTexts.cancel
                            tapAction: () => renameDialog.close()
                        }
                        VelmoraElevatedButton {
                            objectName: "fileRenameOk"
                            width: 60
                            height: 32
                            type: VelmoraElevatedButtonType.Primary
                            text: FileTexts.confirm
                            tapAction: () => renameDialog.confirm()
                        }
                    }
                }
            }
        }
    }
}
