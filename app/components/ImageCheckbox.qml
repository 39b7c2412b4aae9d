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

    AssetIcon {
        objectName: "picture"
        x: 1
        y: 1
        width: 16
        height: 16
        path: root.shownImage
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: root.toggled(!root.checked)
    }
}
