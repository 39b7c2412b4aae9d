import QtQuick
import Tallivox

// One toast: a white card of icon and one line of text, centred 100 px below the window's top,
// removed after its time. Its width follows the measured text, never cut or wrapped.
Item {
    id: toast
    objectName: "toast"
    property string icon  // asset path
    property string text
    property color textColor
    property int duration: 1000

    readonly property int textWidth: Math.ceil(metrics.advanceWidth)

    width: textWidth + 20 + 8 + 32
    height: 14 + Math.max(20, label.implicitHeight) + 14
    x: parent ? (parent.width - width) / 2 : 0
    y: 100
    z: 1000

    TextMetrics {
        id: metrics
        font: label.font
        text: toast.text
    }

    SoftShadow {
        anchors.fill: parent
        radius: 6
        blur: 6
        strength: 0.26
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: ThemeUtil.getColor("white")
    }

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        AssetIcon {
            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter
            path: toast.icon
        }
        Text {
            id: label
            width: toast.textWidth
            anchors.verticalCenter: parent.verticalCenter
            text: toast.text
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            color: toast.textColor
            font: KitStyle.bodyFont
        }
    }

    Timer {
        objectName: "toastTimer"
        interval: toast.duration
        running: true
        onTriggered: toast.destroy()
    }
}
