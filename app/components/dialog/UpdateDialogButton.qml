import QtQuick
import QtQuick.Templates as T
import Tallivox

// A button of the update dialogs: its ground and text colours are theme names.
T.Button {
    id: control
    property string groundColor
    property string textColor
    property string borderColor: ""
    property int fixedWidth: 0
    property int cornerRadius: 3

    leftPadding: 16
    rightPadding: 16
    topPadding: 5
    bottomPadding: 5
    implicitWidth: fixedWidth > 0 ? fixedWidth : implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    hoverEnabled: true
    font.pixelSize: 14
    contentItem: Text {
        text: control.text
        font: control.font
        color: ThemeUtil.getColor(control.textColor)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: control.cornerRadius
        color: ThemeUtil.getColor(control.groundColor)
        border.width: control.borderColor === "" ? 0 : 1
        border.color: control.borderColor === "" ? KitStyle.transparent : ThemeUtil.getColor(control.borderColor)
        opacity: control.down ? 0.8 : 1
    }
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
