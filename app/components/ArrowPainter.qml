import QtQuick
import QtQuick.Shapes
import Tallivox

// One filled triangle in its box, pointing away from the bubble it belongs to.
Shape {
    id: root
    property color color
    property int direction: ArrowDirection.Top

    readonly property var points: {
        const w = width, h = height
        switch (direction) {
        case ArrowDirection.Top: return [Qt.point(0, 0), Qt.point(w, 0), Qt.point(w / 2, h)]
        case ArrowDirection.Bottom: return [Qt.point(w / 2, 0), Qt.point(0, h), Qt.point(w, h)]
        case ArrowDirection.Left: return [Qt.point(0, 0), Qt.point(w, h / 2), Qt.point(0, h)]
        default: return [Qt.point(w, 0), Qt.point(0, h / 2), Qt.point(w, h)]
        }
    }

    ShapePath {
        strokeWidth: -1
        fillColor: root.color
        startX: root.points[0].x
        startY: root.points[0].y
        PathLine { x: root.points[1].x; y: root.points[1].y }
        PathLine { x: root.points[2].x; y: root.points[2].y }
        PathLine { x: root.points[0].x; y: root.points[0].y }
    }
}
