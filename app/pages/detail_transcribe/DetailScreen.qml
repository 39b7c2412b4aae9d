import QtQuick
import Tallivox

// What both detail screens share: the white panel (empty until the project is loaded), the
// header with back, name, download menu, delete and text size, the body (the screen's transcript
// columns, or the empty picture without a transcript), the player toolbar and the delete dialog.
// The screen's own columns are given as `transcriptColumns`; a screen whose columns show why the
// transcript cannot be shown themselves sets `columnsShowTranscriptMessage`.
Rectangle {
    id: screen
    required property DetailTranscribeLogic detailLogic
    required property DetailTranscribeState detailState
    property alias transcriptColumns: columns.data
    property bool columnsShowTranscriptMessage: false

    radius: 12
    color: ThemeUtil.getColor("white")

    Component.onCompleted: screen.detailLogic.initProjectAndJsonInfo()

    Item {
        objectName: "detailContent"
        visible: screen.detailState.loaded
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.topMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 20

        // Header
        Item {
            id: header
            width: parent.width
            height: 32

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                ClickableSvgWidget {
                    objectName: "backButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    direction: ArrowDirection.Bottom
                    icon: "assets/icons/common/back.svg"
                    hoverIcon: "assets/icons/common/back_hover.svg"
                    tooltip: DetailTexts.back
                    onTap: screen.detailLogic.back()
                }
                Text {
                    objectName: "detailTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 351)
                    text: screen.detailState.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 20
                    font.weight: 600
                    color: LiveStyle.darkText
                }
            }

            Row {
                objectName: "headerTools"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                DetailDownloadMenu {
                    anchors.verticalCenter: parent.verticalCenter
                    audioOnly: !screen.detailState.hasTranscribe
                    onSelected: kind => screen.detailLogic.downloadChosen(kind)
                }
                ClickableSvgWidget {
                    objectName: "deleteButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    direction: ArrowDirection.Bottom
                    icon: "assets/icons/detail_transcribe/delete.svg"
                    hoverIcon: "assets/icons/detail_transcribe/delete_hover.svg"
                    tooltip: DetailTexts.deleteText
                    onTap: deleteDialog.open()
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 16
                    color: LiveStyle.divider
                }
                RecordFontSizeButton {
                    id: fontButton
                    onTap: FontSizeSelectorOverlay.show(fontButton, screen.detailState.fontSizeModeValue,
                                                        mode => screen.detailLogic.fontSizePicked(mode))
                }
            }
        }

        // Body
        Rectangle {
            id: body
            objectName: "detailBody"
            anchors.top: header.bottom
            anchors.topMargin: 12
            anchors.bottom: toolbar.top
            anchors.bottomMargin: 20
            width: parent.width
            radius: 12
            color: ThemeUtil.getColor("record_record_body_background")

            // The body's colour again, square and clear of the rounded corners and edges: the
            // software renderer skips what an opaque rectangle covers, so a frame that moves the
            // transcript fills its area once instead of once per layer beneath (window, panel,
            // body). The picture is the same.
            Rectangle {
                anchors.fill: parent
                anchors.margins: body.radius
                color: body.color
            }

            Item {
                id: columns
                objectName: "transcriptColumns"
                anchors.fill: parent
                visible: screen.detailState.hasTranscribe
                         && (screen.detailState.transcriptMessage === "" || screen.columnsShowTranscriptMessage)
            }

            DetailEmptyPanel {
                objectName: "emptyPanel"
                visible: !columns.visible
                anchors.centerIn: parent
                text: screen.detailState.transcriptMessage !== "" ? screen.detailState.transcriptMessage
                                                                  : DetailTexts.noTranscribe
            }
        }

        // Player toolbar
        DetailPlayerBar {
            id: toolbar
            anchors.bottom: parent.bottom
            width: parent.width
            logic: screen.detailLogic
            detailState: screen.detailState
        }
    }

    // The delete dialog: "删除" deletes and returns to the list; a tap outside or Escape closes it.
    ModalDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        dismissible: true
        onFinished: result => {
            if (result === true) screen.detailLogic.confirmDelete()
        }
        ConfirmDialog {
            id: deleteConfirm
            objectName: "deleteConfirm"
            type: ConfirmDialogType.Error
            showIcon: false
            title: DetailTexts.deleteTitle(screen.detailState.deleteName)
            content: DetailTexts.deleteContent
            onCloseRequested: result => deleteDialog.done(result)
            // Enter accepts, as the red button does; Escape closes (the dialog is dismissible).
            focus: true
            Keys.onReturnPressed: deleteConfirm.closeRequested(true)
            Keys.onEnterPressed: deleteConfirm.closeRequested(true)
            actions: [
                VelmoraElevatedButton {
                    objectName: "deleteCancel"
                    height: 32
                    text: DetailTexts.cancel
                    type: VelmoraElevatedButtonType.Info
                    tapAction: () => deleteConfirm.closeRequested(false)
                },
                VelmoraElevatedButton {
                    objectName: "deleteConfirmButton"
                    height: 32
                    text: DetailTexts.deleteText
                    type: VelmoraElevatedButtonType.Danger
                    backgroundColor: DetailTexts.deleteRed
                    hoverBackgroundColor: DetailTexts.deleteRed
                    labelColor: DetailTexts.deleteLabel
                    tapAction: () => deleteConfirm.closeRequested(true)
                }
            ]
        }
    }
}
