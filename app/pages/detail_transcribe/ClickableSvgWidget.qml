import QtQuick
import Tallivox

// A vector picture that swaps to `hoverIcon` while hovered, runs `tap` when clicked and has an
// arrow tooltip. Pictures are asset paths ("assets/icons/...svg").
Item {
    id: root
    property string icon
    property string hoverIcon
    property string tooltip
    property int direction: ArrowDirection.Top
    property bool hovered: false

    signal tap()

    // Takes the bubble away until the pointer has left, as a tap on a plain target does; for a
    // tap that opens something the bubble would cover.
    function hideTooltip() {
        tip.hideTooltip()
        tip.tapped = true
    }

    implicitWidth: 32
    implicitHeight: 32

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: root.hovered = hovered
    }

    ArrowTooltip {
        id: tip
        objectName: "svgTooltip"
        anchors.fill: parent
        direction: root.direction
        message: root.tooltip

        AssetIcon {
            objectName: "svgPicture"
            width: root.width
            height: root.height
            path: root.hovered ? root.hoverIcon : root.icon

            // Takes the tap itself, so the tooltip's own tap handling does not run.
            MouseArea {
                anchors.fill: parent
                onClicked: root.tap()
            }
        }
    }
}
