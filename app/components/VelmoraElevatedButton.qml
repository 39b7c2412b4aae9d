import QtQuick
import QtQuick.Shapes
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
    // While its work is under way the button turns a spinner before its label (it is disabled then).
    property bool busy: false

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
    // Reached with Tab (not by a click); Space, Enter and Return press it, and a ring shows it.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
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
        opacity: control.busy ? 0.7 : 1
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    // Before the centred label while busy.
    Shape {
        id: spinner
        objectName: "busySpinner"
        visible: control.busy
        width: 14
        height: 14
        y: (control.height - spinner.height) / 2
        x: (control.width - control.implicitContentWidth) / 2 - spinner.width - 8

        ShapePath {
            strokeColor: control.currentText
            strokeWidth: 2
            fillColor: KitStyle.transparent
            capStyle: ShapePath.RoundCap
            startX: 7
            startY: 1
            PathArc { x: 1; y: 7; radiusX: 6; radiusY: 6; useLargeArc: true }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }

    background: Rectangle {
        radius: 3
        color: control.currentBackground
        border.width: 1
        border.color: control.currentBorder

        FocusRing {
            visible: control.visualFocus
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
