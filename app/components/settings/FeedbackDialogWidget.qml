import QtQuick
import Tallivox

// Stands in for the feedback content until it is built: offers only the way to close.
Rectangle {
    id: root
    signal answered(int answer)  // a DialogAnswer: Close

    implicitWidth: 408
    implicitHeight: 240
    radius: 8
    color: ThemeUtil.getColor("white")

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.answered(DialogAnswer.Close)
    }
}
