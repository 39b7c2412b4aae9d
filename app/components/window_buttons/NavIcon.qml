import QtQuick
import Tallivox

// One rail icon: the normal picture, or the hover picture while the pointer is over it. Space,
// Return or Enter on the focused icon is a tap (its entry draws the focus ring).
Item {
    id: root
    property string normalPath
    property string hoverPath
    // A disabled (locked) rail shows no hover.
    readonly property bool hovered: hover.hovered && root.enabled
    signal tapped()

    width: 32
    height: 54
    activeFocusOnTab: true
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    AssetIcon {
        objectName: "navIconPicture"
        width: 32
        height: 32
        path: root.hovered ? root.hoverPath : root.normalPath
    }

    HoverHandler {
        id: hover
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.tapped()
    }
}
