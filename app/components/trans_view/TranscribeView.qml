import QtQuick
import Tallivox

// The transcript of a recording as a scrolling column of paragraphs. A new result scrolls to the
// end; on the detail screens a tap on a sentence plays from there and the playing sentence is
// brought into view.
TransParagraphList {
    id: view

    required property TranscribeLogic logic
    // The detail screens: a tap on a sentence plays from it.
    property bool clickable: false

    objectName: "transcribeView"
    viewState: logic ? logic.state : null
    tappable: clickable
    // Every screen shows the views on its body.
    paperColor: ThemeUtil.getColor("record_record_body_background")
    onSegmentTapped: segmentIndex => logic.seekToSegment(segmentIndex)

    Connections {
        target: view.logic
        function onScrollToBottomRequested() { view.scrollToEnd(100) }
        function onScrollToParagraphRequested(paragraph) { view.bringParagraphIntoView(paragraph) }
    }
}
