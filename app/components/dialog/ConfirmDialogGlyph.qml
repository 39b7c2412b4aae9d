import QtQuick
import QtQuick.Shapes
import Tallivox

// The toolkit-style glyph of a confirmation: information (blue circle), warning (orange
// triangle) or error (red circle), 24 px.
Item {
    id: root
    property int type: ConfirmDialogType.Info
    readonly property color glyphColor: type === ConfirmDialogType.Warning ? KitStyle.warningGlyphColor
                                      : type === ConfirmDialogType.Error ? KitStyle.errorGlyphColor
                                      : KitStyle.infoGlyphColor
    implicitWidth: 24
    implicitHeight: 24

    Rectangle {
        visible: root.type !== ConfirmDialogType.Warning
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        color: root.glyphColor
    }

    Shape {
        visible: root.type === ConfirmDialogType.Warning
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillColor: root.glyphColor
            startX: 12; startY: 2
            PathLine { x: 23; y: 21 }
            PathLine { x: 1; y: 21 }
            PathLine { x: 12; y: 2 }
        }
    }

    Rectangle {
        // the stroke of "i" or "!"
        x: 11
        y: root.type === ConfirmDialogType.Info ? 10 : (root.type === ConfirmDialogType.Warning ? 9 : 6)
        width: 2
        height: root.type === ConfirmDialogType.Warning ? 6 : 7
        color: ThemeUtil.getColor("white")
    }
    Rectangle {
        // the dot
        x: 11
        y: root.type === ConfirmDialogType.Info ? 6 : (root.type === ConfirmDialogType.Warning ? 17 : 15)
        width: 2
        height: 2
        color: ThemeUtil.getColor("white")
    }
}
