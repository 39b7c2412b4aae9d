import QtQuick
import Tallivox

// The closed field of a language chooser: the shown label and an arrow; a tap toggles the list.
// Reached with Tab (a click gives no focus); Space, Return and Enter open the list, and a ring
// shows the focus. The focus stays here while the list is open: Up and Down mark a row, Left and
// Right step between the list's tabs, and Space, Return or Enter take the marked row.
Rectangle {
    id: field
    property string label
    property bool open: false
    readonly property bool hovered: hover.hovered
    signal toggled()
    signal markMoved(int step)
    signal tabMoved(int step)
    signal markedTaken()

    function press() {
        if (field.open)
            field.markedTaken()
        else
            field.toggled()
    }

    activeFocusOnTab: true
    Keys.onSpacePressed: event => {
        if (!event.isAutoRepeat) field.press()
    }
    Keys.onReturnPressed: field.press()
    Keys.onEnterPressed: field.press()
    Keys.onUpPressed: event => {
        if (field.open) field.markMoved(-1)
        else event.accepted = false
    }
    Keys.onDownPressed: event => {
        if (field.open) field.markMoved(1)
        else event.accepted = false
    }
    Keys.onLeftPressed: event => {
        if (field.open) field.tabMoved(-1)
        else event.accepted = false
    }
    Keys.onRightPressed: event => {
        if (field.open) field.tabMoved(1)
        else event.accepted = false
    }
    // The list leaves the focus here; Escape closes it as a tap outside does.
    Keys.onEscapePressed: event => {
        if (field.open)
            field.toggled()
        else
            event.accepted = false
    }

    height: 32
    radius: 3
    color: ThemeUtil.getColor("white")
    border.width: 1
    border.color: field.hovered || field.open ? ThemeUtil.getColor("input_hover_border")
                                              : LiveStyle.boxBorder

    // The spread shadow while the list is open.
    Rectangle {
        objectName: "fieldShadow"
        visible: field.open
        z: -1
        anchors.fill: parent
        anchors.margins: -2
        radius: field.radius + 2
        color: ThemeUtil.getColor("input_select_shadow")
    }

    Text {
        objectName: "fieldLabel"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.right: arrow.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: field.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: KitStyle.bodyFont.family
        font.pixelSize: 14
        color: LiveStyle.darkText
    }

    AssetIcon {
        id: arrow
        objectName: "fieldArrow"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        path: field.open ? "assets/images/settings/arrow_up.png" : "assets/icons/home/down.svg"
    }

    FocusRing {
        visible: field.activeFocus
    }

    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        onTapped: field.toggled()
    }
}
