import QtQuick
import QtQuick.Templates as T
import Tallivox

// The text button of dialogs and forms. Its colours come from the theme keys of its type, filled
// or outlined (plain); only hovering changes them. Without an action it is disabled.
T.Button {
    id: control
    property int type: VelmoraElevatedButtonType.Info
    property bool plain: false
    // The tap action (a function); null disables the button.
    property var tapAction: null
    // Caller's replacements: the background when not hovered, the hover background and border.
    property var backgroundColor
    property var hoverBackgroundColor
    property var hoverBorderColor
    // A label with its own colour keeps it in every state.
    property var labelColor

    readonly property string typeName: ["primary", "info", "danger"][type] || "info"
    readonly property bool hoverLook: hovered && enabled

    function themeColor(hoveredLook, part) {
        return ThemeUtil.getColor(ThemeUtil.buttonColorKey(typeName, hoveredLook, plain, part))
    }

    readonly property color currentBackground: hoverLook
        ? (hoverBackgroundColor !== undefined ? hoverBackgroundColor : themeColor(true, "background"))
        : (backgroundColor !== undefined ? backgroundColor : themeColor(false, "background"))
    readonly property color currentBorder: hoverLook
        ? (hoverBorderColor !== undefined ? hoverBorderColor : themeColor(true, "border"))
        : themeColor(false, "border")
    readonly property color currentText: labelColor !== undefined ? labelColor : themeColor(hoverLook, "text")

    enabled: typeof tapAction === "function"
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 5
    bottomPadding: 5
    // The toolkit's minimum size for an elevated button.
    implicitWidth: Math.max(64, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(36, implicitContentHeight + topPadding + bottomPadding)

    font: KitStyle.buttonFont

    onClicked: {
        const action = control.tapAction
        if (typeof action === "function") action()
    }

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font: control.font
        color: control.currentText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 3
        color: control.currentBackground
        border.width: 1
        border.color: control.currentBorder
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
