import QtQuick
import QtQuick.Controls
import Tallivox

// The detail screens' player toolbar, 32 px high: position slider, time, speed button with its
// menu, rewind, play or pause, fast forward. Without playable audio the controls are off and a
// line says why.
Item {
    id: bar
    required property DetailTranscribeLogic logic
    required property DetailTranscribeState detailState
    readonly property bool playable: bar.detailState.audioAvailable

    height: 32

    Slider {
        id: slider
        objectName: "positionSlider"
        anchors.left: parent.left
        anchors.right: timeLabel.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        height: 32
        // Without playable audio its place shows why.
        visible: bar.playable
        from: 0
        to: Math.max(bar.detailState.durationSeconds, 0)
        value: bar.detailState.positionSeconds
        stepSize: 0
        live: true
        onMoved: bar.logic.sliderMoved(slider.value)
        onPressedChanged: {
            if (slider.pressed) bar.logic.sliderDragStarted()
            else bar.logic.sliderDragEnded()
        }

        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: slider.availableWidth
            height: 4
            radius: 2
            color: LiveStyle.divider
            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: LiveStyle.blue
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + slider.availableHeight / 2 - height / 2
            width: 12
            height: 12
            radius: 6
            color: ThemeUtil.getColor("white")
            border.width: 2
            border.color: LiveStyle.blue
        }
    }

    Text {
        objectName: "audioMessage"
        visible: !bar.playable
        anchors.centerIn: slider
        text: bar.detailState.audioMessage
        textFormat: Text.PlainText
        font.family: KitStyle.bodyFont.family
        font.pixelSize: 12
        color: LiveStyle.greyText
    }

    Text {
        id: timeLabel
        objectName: "timeLabel"
        anchors.right: controls.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: bar.detailState.timeText
        textFormat: Text.PlainText
        font.family: KitStyle.bodyFont.family
        font.pixelSize: 14
        color: ThemeUtil.getColor("common_duration_text_color")
    }

    Row {
        id: controls
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        enabled: bar.playable
        opacity: enabled ? 1 : 0.4

        Rectangle {
            id: speedButton
            objectName: "speedButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 45
            height: 22
            radius: 4
            color: speedHover.hovered ? DetailTexts.speedHover : "transparent"
            AssetIcon {
                objectName: "speedPicture"
                anchors.centerIn: parent
                width: 36
                height: 22
                path: "assets/icons/detail_transcribe/triple-speed-v" + bar.detailState.rateText + ".svg"
            }
            HoverHandler {
                id: speedHover
                cursorShape: Qt.PointingHandCursor
            }
            // The menu opens on the press itself.
            MouseArea {
                anchors.fill: parent
                onPressed: speedMenu.openBy(speedButton)
            }
        }
        ClickableSvgWidget {
            objectName: "rewindButton"
            icon: "assets/icons/detail_transcribe/quick-retreat.svg"
            hoverIcon: "assets/icons/detail_transcribe/quick-retreat_hover.svg"
            tooltip: DetailTexts.rewind
            onTap: bar.logic.rewind()
        }
        ClickableSvgWidget {
            objectName: "playButton"
            readonly property string picture: bar.detailState.isPlaying ? "resume" : "play"
            icon: "assets/icons/detail_transcribe/" + picture + ".svg"
            hoverIcon: "assets/icons/detail_transcribe/" + picture + "_hover.svg"
            tooltip: bar.detailState.isPlaying ? DetailTexts.pause : DetailTexts.play
            onTap: bar.detailState.isPlaying ? bar.logic.pauseAudio() : bar.logic.playAudio()
        }
        ClickableSvgWidget {
            objectName: "forwardButton"
            icon: "assets/icons/detail_transcribe/quick-forward.svg"
            hoverIcon: "assets/icons/detail_transcribe/quick-forward_hover.svg"
            tooltip: DetailTexts.fastForward
            onTap: bar.logic.fastForward()
        }
    }

    DetailSpeedMenu {
        id: speedMenu
        rates: bar.logic.rates
        currentRate: bar.detailState.playbackRate
        onPicked: rate => bar.logic.setPlaybackSpeed(rate)
    }
}
