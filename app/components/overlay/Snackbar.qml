import QtQuick
import Tallivox

// One snackbar: a white card across the top of the program's content, 10 px in from its edges,
// holding a title over its message; removed after its time. It lies in the window's top layer but
// spans `area` (the content), so a menu bar of the window above the content stays uncovered.
Item {
    id: bar
    objectName: "snackbar"
    property string title
    property string message
    property int duration: 3000
    // The item whose top the card spans; without one, the whole layer it lies in.
    property Item area: null

    // The area's box in the layer, measured again when either changes size.
    readonly property rect areaBox: {
        const layer = bar.parent
        if (!layer) return Qt.rect(0, 0, 0, 0)
        void layer.width
        void layer.height
        if (!bar.area) return Qt.rect(0, 0, layer.width, layer.height)
        void bar.area.width
        void bar.area.height
        const corner = bar.area.mapToItem(layer, 0, 0)
        return Qt.rect(corner.x, corner.y, bar.area.width, bar.area.height)
    }

    x: bar.areaBox.x + 10
    y: bar.areaBox.y + 10
    width: bar.areaBox.width - 20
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
