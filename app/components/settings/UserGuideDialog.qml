import QtQuick
import Tallivox

// Stands in for the user guide until it is built: a white panel with its heading and the way to
// close.
Rectangle {
    id: root
    signal answered(int answer)  // a DialogAnswer: Close

    implicitWidth: 408
    implicitHeight: 240
    radius: 8
    color: ThemeUtil.getColor("white")

    Text {
        x: 32
        y: 28
        text: AppLocalizations.usageGuide
        color: KitStyle.textColor
        font: KitStyle.titleFont
    }

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.answered(DialogAnswer.Close)
    }
}
