import QtQuick
import Tallivox

// Stands in for the update window until it is built: shows nothing of the entry and offers only
// the way to close. Reports actionRequested(0 start, 1 install, 2 cancel, 3 close).
Item {
    id: root
    property var updateEntry
    signal actionRequested(int index)

    anchors.fill: parent

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.actionRequested(3)
    }
}
