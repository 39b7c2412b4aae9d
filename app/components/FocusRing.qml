import QtQuick
import Tallivox

// The kit's keyboard focus ring: a 2 px outline in the link blue, 3 px outside the control it
// surrounds (its parent unless anchored elsewhere), following the control's corner radius.
Rectangle {
    id: ring
    // The corner radius of what the ring surrounds.
    property real controlRadius: 3

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    radius: ring.controlRadius + 2
    color: KitStyle.transparent
    border.width: 2
    border.color: ThemeUtil.getColor("auth_page_blue")
}
