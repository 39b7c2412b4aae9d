import QtQuick
import QtQuick.Templates as T
import Tallivox

// The 16 px swap picture button with an arrow tooltip.
ArrowTooltip {
    id: root
    property var tapAction: null
    property string tooltip
    property bool hovered: false

    message: tooltip

    T.AbstractButton {
        objectName: "iconButton"
        width: 16
        height: 16
        padding: 0
        focusPolicy: Qt.NoFocus
        background: null
        contentItem: Image {
            source: "qrc:/assets/icons/home/check.svg"
            sourceSize: Qt.size(32, 32)
            width: 16
            height: 16
        }
        onClicked: if (typeof root.tapAction === "function") root.tapAction()

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
            onHoveredChanged: root.hovered = hovered
        }
    }
}
