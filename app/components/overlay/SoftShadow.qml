import QtQuick

// A soft shadow under a rounded card: rings of faint black that fade out over `blur` pixels.
Item {
    id: root
    property real radius: 6
    property real blur: 6
    property real strength: 0.26

    Repeater {
        model: Math.max(1, Math.round(root.blur))
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.margins: -(index + 1)
            radius: root.radius + index + 1
            color: "black"
            opacity: root.strength / (2 * Math.max(1, Math.round(root.blur)))
        }
    }
}
