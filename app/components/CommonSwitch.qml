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

    AssetIcon {
        objectName: "switchPicture"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        path: root.value ? "assets/icons/common/switch-on.svg" : "assets/icons/common/switch-off.svg"
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.changed(!root.value)
    }
}
