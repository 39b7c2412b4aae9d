import QtQuick

// Stands in for a screen that is not built yet.
Item {
    property string routeName
    property var routeArguments
    Text {
        anchors.centerIn: parent
        text: routeName
        textFormat: Text.PlainText
        font.pixelSize: 20
    }
}
