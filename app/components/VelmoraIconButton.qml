import QtQuick
import QtQuick.Templates as T
import Tallivox

// The 16 px swap picture button with an arrow tooltip. Reached with Tab; Space, Return and
// Enter tap it.
ArrowTooltip {
    id: root
    property var tapAction: null
    property string tooltip
    property bool hovered: false

    message: tooltip

    T.AbstractButton {
        id: button
        objectName: "iconButton"
        width: 16
        height: 16
        padding: 0
        focusPolicy: Qt.TabFocus
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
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

        FocusRing {
            controlRadius: 2
            visible: button.activeFocus
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
            onHoveredChanged: root.hovered = hovered
        }
    }
}
