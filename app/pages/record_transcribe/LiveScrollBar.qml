import QtQuick
import QtQuick.Controls
import Tallivox

// The thin scroll bar beside a live transcript or translation: it sits in the view's panel,
// 6 px inside the right edge of the view's 24 px margin and 24 px from the panel's top and
// bottom; the thumb is 5 px wide and has the divider's grey.
ScrollBar {
    id: bar
    required property TransParagraphList view
    objectName: "liveScrollBar"
    parent: view.parent
    x: view.x + view.width + 24 - 6 - width
    y: 24
    width: 5
    height: parent.height - 48
    padding: 0
    policy: ScrollBar.AsNeeded
    background: null
    // The handle dragged to the end of its track shows the text's end, its last line whole.
    function atTrackEnd(): bool {
        return bar.position + bar.size >= 1 - 1e-9
    }
    onPositionChanged: {
        if (bar.pressed && bar.atTrackEnd())
            bar.view.showEnd()
    }
    onPressedChanged: {
        if (!bar.pressed && bar.atTrackEnd())
            bar.view.showEnd()
    }
    contentItem: Rectangle {
        // Only while the text is taller than its view.
        visible: bar.size < 1.0
        implicitWidth: 5
        radius: 3
        color: LiveStyle.divider
    }
}
