import QtQuick
import Tallivox

// The sub-menu of a HoverSubMenuItem: a 232 px panel (220 px of entries in a 6 px margin) whose
// right edge touches the row's left edge. It only holds the panel: taps elsewhere pass through.
Item {
    id: root
    // The HoverSubMenuItem whose sub-menu this is.
    required property var owner
    required property real panelX
    required property real panelY

    anchors.fill: parent

    SoftShadow {
        anchors.fill: panel
        radius: panel.radius
        blur: 4
    }

    Rectangle {
        id: panel
        objectName: "subMenuPanel"
        x: root.panelX
        y: root.panelY
        width: 232
        height: entries.height + 12
        radius: 6
        color: ThemeUtil.getColor("white")

        HoverHandler {
            onHoveredChanged: {
                root.owner.subMenuHovered = hovered
                if (!hovered) root.owner.delayedHideSubMenu()
            }
        }

        Column {
            id: entries
            x: 6
            y: 6
            width: 220
            Repeater {
                model: root.owner.items
                delegate: Item {
                    id: entry
                    required property int index
                    required property string modelData
                    objectName: "subMenuEntry_" + entry.index
                    width: 220
                    height: 36

                    InkRipple { id: ink }

                    Text {
                        objectName: "subMenuEntryLabel"
                        x: 12
                        width: entry.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: KitStyle.bodyFont
                        color: KitStyle.strongText
                    }

                    TapHandler {
                        onTapped: point => {
                            ink.spread(point.position.x, point.position.y)
                            root.owner.choose(entry.index)
                        }
                    }
                }
            }
        }
    }
}
