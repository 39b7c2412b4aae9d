import QtQuick
import Tallivox

// A soft shadow under a rounded card: rings of faint black that fade out over `blur` pixels.
Item {
    id: root
    property real radius: 6
    property real blur: 6
    property real strength: 0.26

    // One ring per pixel of blur, each a pixel further out; built here so the rings need
    // nothing from outside their own entry.
    readonly property var rings: {
        const count = Math.max(1, Math.round(root.blur)), list = []
        for (let i = 1; i <= count; ++i)
            list.push({ margin: i, radius: root.radius + i, opacity: root.strength / (2 * count) })
        return list
    }

    Repeater {
        model: root.rings
        Rectangle {
            required property var modelData
            anchors.fill: parent
            anchors.margins: -modelData.margin
            radius: modelData.radius
            color: ThemeUtil.getColor("black")
            opacity: modelData.opacity
        }
    }
}
