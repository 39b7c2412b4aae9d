import QtQuick
import Tallivox

// A card's choices as chips in one row 24 px high, which the user cannot scroll. A row wider than
// its room scrolls (the chips, a 30 px gap, the chips again) as AutoScrollTicker moves it.
Item {
    id: marquee
    // [{kind: "text", text}] or [{kind: "pair", first, second}] entries.
    property var chips: []
    readonly property bool scrolling: chipRow.width > marquee.width
    readonly property real position: ticker.position

    height: 24
    clip: true

    AutoScrollTicker {
        id: ticker
        active: marquee.scrolling && marquee.visible
        rowWidth: chipRow.width
        hovered: hover.hovered
    }

    Row {
        x: -ticker.position
        spacing: 30
        FeatureChipRow { id: chipRow; chips: marquee.chips }
        FeatureChipRow { visible: marquee.scrolling; chips: marquee.chips }
    }

    HoverHandler { id: hover }
}
