import QtQuick
import QtQuick.Controls
import Tallivox

// Wraps a target and shows a dark bubble with an arrow beside it once the pointer has rested on
// it for 500 ms; the bubble goes when the pointer leaves, on a tap, or after 3 s. A tap that the
// target takes itself (a button) does not reach the tooltip. A disabled target (the dimmed rail)
// takes no hover, so it shows no bubble.
Item {
    id: root
    property int direction: ArrowDirection.Top
    property string message
    property color backgroundColor: KitStyle.tooltipBackground
    property color textColor: ThemeUtil.getColor("white")
    property int textPixelSize: 14
    default property alias content: holder.data

    // Set by a tap on the target; keeps the bubble away until the pointer has left once.
    property bool tapped: false
    readonly property bool bubbleShown: bubble !== null
    property Item bubble: null

    signal tap()
    signal hoverStart()
    signal hoverEnd()

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    // Qt delivers hover to a handler of a disabled item; this one follows the item's state.
    HoverHandler {
        id: hover
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: hovered ? root.onHoverEnter() : root.onHoverExit()
    }

    TapHandler {
        onTapped: {
            root.hideTooltip()
            root.tapped = true
            root.tap()
        }
    }

    Timer {
        id: showTimer
        interval: 500
        onTriggered: if (root.visible && root.Window.window) root.showOverlay()
    }

    Timer {
        id: hideTimer
        interval: 3000
        onTriggered: root.hideTooltip()
    }

    Component {
        id: bubbleComponent
        TooltipBubble {}
    }

    function onHoverEnter() {
        if (tapped) return
        hoverStart()
        showTimer.restart()
    }

    function onHoverExit() {
        hoverEnd()
        tapped = false
        showTimer.stop()
        hideTooltip()
    }

    function hideTooltip() {
        hideTimer.stop()
        showTimer.stop()
        if (bubble) {
            bubble.visible = false
            bubble.destroy()
            bubble = null
        }
    }

    function showOverlay() {
        if (bubble) return
        const layer = Overlay.overlay
        if (!layer || width <= 0 || height <= 0) return
        const corner = root.mapToItem(layer, 0, 0)
        bubble = bubbleComponent.createObject(layer, {
            direction: Qt.binding(() => root.direction),
            message: Qt.binding(() => root.message),
            backgroundColor: Qt.binding(() => root.backgroundColor),
            textColor: Qt.binding(() => root.textColor),
            textPixelSize: Qt.binding(() => root.textPixelSize),
            targetX: corner.x,
            targetY: corner.y,
            targetWidth: width,
            targetHeight: height
        })
        bubble.tapped.connect(root.hideTooltip)
        hideTimer.restart()
    }

    Component.onDestruction: hideTooltip()
}
