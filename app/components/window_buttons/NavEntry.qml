import QtQuick
import Tallivox

// One rail entry: its icon clipped to the top 32 px with a tooltip pointing right, then 22 px of
// space; 54 px high in all.
Item {
    id: root
    required property int entry
    required property string icon
    required property string tooltip
    required property bool selected
    signal tapped()

    width: 32
    height: 54

    Item {
        id: box
        width: 32
        height: 32
        clip: true

        ArrowTooltip {
            direction: ArrowDirection.Right
            message: root.tooltip

            NavIcon {
                id: icon
                objectName: "navIcon" + root.entry
                normalPath: AppFrame.navIconPath(root.icon, root.selected, false)
                hoverPath: AppFrame.navIconPath(root.icon, root.selected, true)
                onTapped: root.tapped()
            }
        }
    }

    // Outside the clipped box, which would cut it off.
    FocusRing {
        anchors.fill: box
        visible: icon.activeFocus
    }
}
