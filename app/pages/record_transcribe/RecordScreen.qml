import QtQuick
import Tallivox

// What both recording screens share: the white panel (empty until the recording has started),
// the header with the back button, title and mode badge, the body (the screen's live view with
// recognition on, the large waveform without), the toolbar and the exit dialog. The screen's own
// header tools and live view are given as `headerTools` and `liveView`.
Rectangle {
    id: screen
    required property RecordTranscribeLogic recording
    required property RecordTranscribeState recordState
    property bool translation: false
    property string title
    property string exitMessage
    property alias headerTools: tools.data
    property alias liveView: live.data
    readonly property alias screenLogic: screenLogic
    property bool micChecked: false

    radius: 12
    color: ThemeUtil.getColor("white")

    RecordScreenLogic {
        id: screenLogic
        recording: screen.recording
        translation: screen.translation
    }

    Component.onCompleted: screenLogic.start()

    // The microphone check runs once the screen's first frame is drawn; then the connection goes,
    // so later frames do not come here.
    Connections {
        target: screen.micChecked ? null : screen.Window.window
        function onFrameSwapped() {
            screen.micChecked = true
            screenLogic.checkMicrophone()
        }
    }

    Item {
        objectName: "recordContent"
        visible: screenLogic.ready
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
                ArrowTooltip {
                    objectName: "backButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    direction: ArrowDirection.Bottom
                    message: AppLocalizations.backText
                    AssetIcon {
                        width: 24
                        height: 24
                        path: backHover.hovered ? "assets/icons/common/back_hover.svg" : "assets/icons/common/back.svg"
                        HoverHandler {
                            id: backHover
                            cursorShape: Qt.PointingHandCursor
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                screenLogic.back()
                                exitDialog.open()
                            }
                        }
                    }
                }
                Text {
                    objectName: "recordTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: screen.title
                    textFormat: Text.PlainText
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 20
                    font.weight: 600
                    color: LiveStyle.darkText
                }
                Rectangle {
                    objectName: "modeBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    height: 24
                    width: badgeRow.width + 16
                    radius: 3
                    color: ThemeUtil.getColor("record_record_mode_background")
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 4
                        AssetIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 12
                            height: 12
                            path: screenLogic.meetingMode ? "assets/icons/common/recorder-mode-meeting.svg"
                                                          : "assets/icons/common/recorder-mode-media.svg"
                        }
                        Text {
                            objectName: "modeBadgeText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: screenLogic.meetingMode ? "会议模式" : "音视频模式"
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: KitStyle.bodyFont.family
                            font.pixelSize: 12
                            color: LiveStyle.greyText
                        }
                    }
                }
            }

            // The screen's tools, at the right end, only with recognition on.
            Row {
                id: tools
                objectName: "headerTools"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: screenLogic.enableTrans
                spacing: 16
            }
        }

        // Body
        Item {
            id: body
            anchors.top: header.bottom
            anchors.topMargin: 16
            anchors.bottom: toolbar.top
            anchors.bottomMargin: screenLogic.enableTrans ? 20 : 16
            width: parent.width

            Item {
                id: live
                objectName: "liveView"
                anchors.fill: parent
                visible: screenLogic.enableTrans
            }

            Rectangle {
                objectName: "largeWaveform"
                visible: !screenLogic.enableTrans
                anchors.top: parent.top
                anchors.topMargin: 24
                width: parent.width
                height: 240
                radius: 12
                color: ThemeUtil.getColor("record_record_body_background")
                WaveformPainterView {
                    anchors.fill: parent
                    anchors.leftMargin: 24
                    anchors.rightMargin: 24
                    waveformState: screenLogic.waveformState
                    maxBarHeight: 208
                    minBarHeight: 8
                    spacing: 8
                }
            }
        }

        // Toolbar
        Item {
            id: toolbar
            anchors.bottom: parent.bottom
            width: parent.width
            height: 32

            Text {
                objectName: "elapsedTime"
                width: 80
                anchors.verticalCenter: parent.verticalCenter
                text: screenLogic.elapsed
                textFormat: Text.PlainText
                font.family: KitStyle.bodyFont.family
                font.pixelSize: 14
                font.weight: 400
                color: ThemeUtil.getColor("common_duration_text_color")
            }

            Rectangle {
                objectName: "smallWaveform"
                visible: screenLogic.enableTrans
                x: 96
                width: buttons.x - 40 - x
                height: 32
                radius: 4
                color: ThemeUtil.getColor("white")
                border.width: 1
                border.color: LiveStyle.boxBorder
                WaveformPainterView {
                    anchors.fill: parent
                    anchors.margins: 1
                    waveformState: screenLogic.waveformState
                    maxBarHeight: 20
                    minBarHeight: 1
                }
            }

            Row {
                id: buttons
                anchors.right: parent.right
                height: 32
                spacing: 16

                Item {
                    width: 32
                    height: 32
                    ClickableSvgWidget {
                        objectName: "muteButton"
                        visible: screenLogic.meetingMode
                        anchors.fill: parent
                        readonly property string picture: screen.recordState.isMute ? "audio-mute-continue" : "audio-mute"
                        icon: "assets/icons/record_transcribe/" + picture + ".svg"
                        hoverIcon: "assets/icons/record_transcribe/" + picture + "_hover.svg"
                        tooltip: screen.recordState.isMute ? AppLocalizations.unmuteText : AppLocalizations.muteText
                        onTap: screen.recording.onMuteClick()
                    }
                }
                Rectangle {
                    width: 1
                    height: 32
                    color: LiveStyle.divider
                }
                ClickableSvgWidget {
                    objectName: "pauseButton"
                    readonly property string picture: screen.recordState.isRecording ? "restore" : "continue"
                    icon: "assets/icons/record_transcribe/" + picture + ".svg"
                    hoverIcon: "assets/icons/record_transcribe/" + picture + "_hover.svg"
                    tooltip: screen.recordState.isRecording ? AppLocalizations.pauseRecording
                                                            : AppLocalizations.resumeRecording
                    onTap: screen.recording.onRestoreClick()
                }
                ClickableSvgWidget {
                    objectName: "endButton"
                    icon: "assets/icons/record_transcribe/end.svg"
                    hoverIcon: "assets/icons/record_transcribe/end_hover.svg"
                    tooltip: AppLocalizations.endRecording
                    onTap: screenLogic.end()
                }
            }
        }
    }

    // The exit dialog; the recording goes on while it is open. A tap outside closes it with no
    // answer, its close button with false. Its frame is built when it opens, so the screen's
    // first frame does not wait for it.
    ModalDialog {
        id: exitDialog
        objectName: "exitDialog"
        dismissible: true
        onFinished: result => screenLogic.exitAnswered(result === undefined ? ExitChoice.Dismissed
                                                       : result === false ? ExitChoice.CloseButton : result)
        Loader {
            id: exitFrame
            active: exitDialog.visible
            sourceComponent: Component { RecordExitConfirm {} }
        }
    }
    Binding {
        target: exitFrame.item
        property: "content"
        value: screen.exitMessage
        when: exitFrame.item !== null
    }
    Connections {
        target: exitFrame.item
        ignoreUnknownSignals: true
        function onCloseRequested(result) { exitDialog.done(result) }
    }
}
