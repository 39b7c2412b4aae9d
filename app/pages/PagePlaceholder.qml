import QtQuick

// The body of a screen that is not built yet: its route's name, centred.
Item {
    id: root
    property string routeName

    Text {
        objectName: "pageTitle"
        anchors.centerIn: parent
        text: root.routeName
        textFormat: Text.PlainText
        font.pixelSize: 20
    }
}
