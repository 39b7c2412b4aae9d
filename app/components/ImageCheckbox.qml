import QtQuick
import Tallivox

// A checkbox drawn with three pictures. The owner keeps the value: a tap reports the negated
// value through `toggled` and changes nothing by itself.
Item {
    id: root
    property bool checked: false
    property string checkedImage: "assets/images/auth/checked.svg"
    property string uncheckedImage: "assets/images/auth/uncheck.svg"
    property string hoverImage: "assets/images/auth/hovercheck.svg"
    readonly property string shownImage: root.checked ? root.checkedImage
        : hover.hovered ? root.hoverImage : root.uncheckedImage

    signal toggled(bool checked)

    implicitWidth: 18
    implicitHeight: 18
    // Reached with Tab (a click gives no focus); Space toggles it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat) root.toggled(!root.checked)
    }

    AssetIcon {
        id: picture
        objectName: "picture"
        x: 1
        y: 1
        width: 16
        height: 16
        path: root.shownImage
    }

    FocusRing {
        anchors.fill: picture
        controlRadius: 2
        visible: root.activeFocus
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.toggled(!root.checked)
    }
}
