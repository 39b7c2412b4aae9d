import QtQuick
import Tallivox

// The ink of a tap: a faint circle that grows from the pressed point and fades. Fills its parent;
// the control calls spread() with the point in its own coordinates.
Item {
    id: root
    anchors.fill: parent
    clip: true

    Rectangle {
        id: ink
        objectName: "inkRipple"
        width: 0
        height: ink.width
        radius: ink.width / 2
        color: ThemeUtil.getColor("black")
        opacity: 0
    }

    ParallelAnimation {
        id: wave
        property real size: 0
        NumberAnimation { target: ink; property: "width"; from: 0; to: wave.size; duration: 250; easing.type: Easing.OutQuad }
        NumberAnimation { target: ink; property: "opacity"; from: 0.12; to: 0; duration: 350 }
    }

    function spread(px: real, py: real) {
        const size = 2 * Math.hypot(Math.max(px, root.width - px), Math.max(py, root.height - py))
        wave.stop()
        wave.size = size
        ink.x = Qt.binding(() => px - ink.width / 2)
        ink.y = Qt.binding(() => py - ink.width / 2)
        wave.start()
    }
}
