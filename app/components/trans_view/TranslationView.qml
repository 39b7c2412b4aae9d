import QtQuick
import Tallivox

// The translation of a recording as a scrolling column of paragraphs (closed by the multilingual
// paragraph builder). A new result jumps to the end after the next frame; runs take no taps.
TransParagraphList {
    id: view

    required property TranslationLogic logic
    // The detail screen; the playing sentence is brought into view either way, runs take no taps.
    property bool clickable: false

    objectName: "translationView"
    viewState: logic ? logic.state : null
    // Every screen shows the views on its body.
    paperColor: ThemeUtil.getColor("record_record_body_background")

    // A jump to the end is due after the next frame, once the new rows have their heights.
    property bool endDue: false

    Connections {
        target: view.Window.window
        enabled: view.endDue
        function onFrameSwapped() {
            view.endDue = false
            view.scrollToEnd(0)
        }
    }
    Connections {
        target: view.logic
        function onScrollToBottomRequested() { view.endDue = true }
        function onScrollToParagraphRequested(paragraph) { view.bringParagraphIntoView(paragraph) }
    }
}
