import QtQuick
import Tallivox

// Stands in for the feedback content until it is built: offers only the way to close.
Item {
    id: root
    signal closeRequested()

    implicitWidth: 408
    implicitHeight: 240

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.closeRequested()
    }
}
