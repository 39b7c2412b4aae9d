import QtQuick
import Tallivox

// One snackbar: a white card across the top of the window, 10 px in from its edges, holding a
// title over its message; removed after its time.
Item {
    id: bar
    objectName: "snackbar"
    property string title
    property string message
    property int duration: 3000

    x: 10
    y: 10
    width: parent ? parent.width - 20 : 0
    height: content.implicitHeight + 32
    z: 1000

    SoftShadow {
        anchors.fill: parent
        radius: 12
        blur: 6
        strength: 0.26
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: ThemeUtil.getColor("white")
    }

    Column {
        id: content
        x: 16
        y: 16
        width: bar.width - 32
        spacing: 4
        Text {
            objectName: "snackbarTitle"
            width: parent.width
            text: bar.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeUtil.getColor("auth_page_black")
            font.family: ThemeUtil.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "snackbarMessage"
            width: parent.width
            text: bar.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeUtil.getColor("auth_page_black")
            font.family: ThemeUtil.fontFamily
            font.pixelSize: 14
        }
    }

    Timer {
        objectName: "snackbarTimer"
        interval: bar.duration
        running: true
        onTriggered: bar.destroy()
    }
}
