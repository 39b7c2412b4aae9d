import QtQuick
import Tallivox

// The frame of a feedback field: blue while a field inside has the focus (with a soft shadow),
// a lighter blue under the pointer, grey otherwise.
Rectangle {
    id: root
    property bool focused: false
    readonly property alias hovered: hover.hovered
    default property alias content: inner.data

    radius: 4
    color: ThemeUtil.getColor("white")
    border.width: 1
    border.color: ThemeUtil.getColor(root.focused ? "auth_page_blue"
                                     : root.hovered ? "settings_page_blue_border" : "auth_page_input_border")

    Rectangle {
        objectName: "focusShadow"
        anchors.fill: parent
        anchors.margins: -3
        z: -1
        radius: root.radius + 3
        visible: root.focused
        color: ThemeUtil.getColor("input_select_shadow")
    }

    Item {
        id: inner
        anchors.fill: parent
    }

    HoverHandler { id: hover }
}
