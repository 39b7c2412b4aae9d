import QtQuick
import Tallivox

// A bordered frame around content its owner builds (the SMS-code row). The border follows focus
// (anything inside has the keyboard focus), the pointer, and the owner's verdict `hasError`, which
// shows only after the frame has had the focus once.
FocusScope {
    id: root
    default property alias content: holder.data
    property string borderColorKey: "auth_page_input_border"
    property string hoverBorderColorKey: "settings_page_blue_border"
    property string focusBorderColorKey: "auth_page_blue"
    property string errorBorderColorKey: "auth_page_input_error"
    property real borderRadius: 3
    property bool hasError: false
    // Goes true at the first focus and stays.
    property bool touched: false
    readonly property bool focused: root.activeFocus
    readonly property bool hovered: hover.hovered
    readonly property string borderKey: root.focused ? root.focusBorderColorKey
        : root.hovered ? root.hoverBorderColorKey
        : (root.touched && root.hasError) ? root.errorBorderColorKey : root.borderColorKey

    // Told of every focus change.
    signal focusChange(bool focused)

    implicitWidth: 300
    implicitHeight: Math.max(41, holder.childrenRect.height)

    onActiveFocusChanged: {
        if (root.activeFocus) root.touched = true
        root.focusChange(root.activeFocus)
    }

    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        radius: root.borderRadius
        color: ThemeUtil.getColor("auth_page_card_bg")
        border.width: 1
        border.color: ThemeUtil.getColor(root.borderKey)
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    HoverHandler {
        id: hover
    }
}
