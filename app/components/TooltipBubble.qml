import QtQuick
import Tallivox

// The bubble of an ArrowTooltip, placed in the window's overlay next to its target's box
// (targetX, targetY, targetWidth, targetHeight, measured when it appeared).
Item {
    id: root
    property int direction: ArrowDirection.Top
    property string message
    property color backgroundColor
    property color textColor
    property int textPixelSize: 14
    property real targetX
    property real targetY
    property real targetWidth
    property real targetHeight

    signal tapped()

    readonly property bool vertical: direction === ArrowDirection.Top || direction === ArrowDirection.Bottom
    readonly property real bubbleWidth: label.implicitWidth + 16
    readonly property real bubbleHeight: label.implicitHeight + 10
    readonly property real arrowGap: vertical ? 6 : 8

    width: vertical ? bubbleWidth : bubbleWidth + 6
    height: vertical ? bubbleHeight + 6 : Math.max(bubbleHeight, 12)
    x: {
        switch (direction) {
        case ArrowDirection.Left: return targetX - bubbleWidth - 6 - 8
        case ArrowDirection.Right: return targetX + targetWidth + 8
        default: return targetX + (targetWidth - bubbleWidth) / 2
        }
    }
    y: {
        switch (direction) {
        case ArrowDirection.Top: return targetY - bubbleHeight - 6 - 6
        case ArrowDirection.Bottom: return targetY + targetHeight + 6
        default: return targetY + (targetHeight - bubbleHeight) / 2
        }
    }
    z: 900

    Rectangle {
        id: bubble
        objectName: "tooltipBubble"
        x: root.direction === ArrowDirection.Right ? 6 : 0
        y: root.direction === ArrowDirection.Bottom ? 6 : (root.vertical ? 0 : (root.height - height) / 2)
        width: root.bubbleWidth
        height: root.bubbleHeight
        radius: 6
        color: root.backgroundColor

        Text {
            id: label
            x: 8
            y: 5
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            color: root.textColor
            font.family: ThemeUtil.fontFamily
            font.pixelSize: root.textPixelSize
        }
    }

    ArrowPainter {
        objectName: "tooltipArrow"
        color: root.backgroundColor
        direction: root.direction
        width: root.vertical ? 12 : 6
        height: root.vertical ? 6 : 12
        x: {
            switch (root.direction) {
            case ArrowDirection.Left: return root.bubbleWidth
            case ArrowDirection.Right: return 0
            default: return (root.bubbleWidth - width) / 2
            }
        }
        y: {
            switch (root.direction) {
            case ArrowDirection.Top: return root.bubbleHeight
            case ArrowDirection.Bottom: return 0
            default: return bubble.y + (root.bubbleHeight - height) / 2
            }
        }
    }

    TapHandler { onTapped: root.tapped() }
}
