import QtQuick
import Tallivox

// An on/off switch drawn with two pictures. The owner keeps the value: a tap reports the negation
// through `changed`, and the switch shows whatever `value` the owner then gives it.
Item {
    id: root
    property bool value: false

    signal changed(bool value)

    implicitWidth: 36
    implicitHeight: 20
    // Reached with Tab (a click gives no focus); Space switches it, and a ring shows the focus.
    activeFocusOnTab: true
    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat) root.changed(!root.value)
    }

    AssetIcon {
        objectName: "switchPicture"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        path: root.value ? "assets/icons/common/switch-on.svg" : "assets/icons/common/switch-off.svg"
    }

    FocusRing {
        controlRadius: root.height / 2
        visible: root.activeFocus
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.changed(!root.value)
    }
}
