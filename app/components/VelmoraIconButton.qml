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
        contentItem: AssetIcon {
            path: "assets/icons/home/check.svg"
            width: 16
            height: 16
        }
        onClicked: {
            const action = root.tapAction
            if (typeof action === "function") action()
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
            onHoveredChanged: root.hovered = hovered
        }
    }
}
