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

    implicitWidth: 32
    implicitHeight: 32

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: root.hovered = hovered
    }

    ArrowTooltip {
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
