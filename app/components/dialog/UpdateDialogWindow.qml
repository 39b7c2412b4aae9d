import QtQuick
import Tallivox

// Stands in for the update window until it is built: shows nothing of the entry and offers only
// the way to close. Reports the button used as a DialogAnswer: StartDownload, Install, Cancel
// or Close.
Rectangle {
    id: root
    property var updateEntry
    signal answered(int answer)  // a DialogAnswer

    implicitWidth: 620
    implicitHeight: 444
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
