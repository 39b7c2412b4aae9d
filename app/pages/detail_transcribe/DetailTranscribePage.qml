import QtQuick
import QtQuick.Controls
import Tallivox

// The /detailTranscribe screen: a stored transcription project with its transcript, the playing
// sentence highlighted and kept in view, and the player.
DetailScreen {
    id: page
    required property DetailTranscribeLogic logic
    required property DetailTranscribeState pageState
    detailLogic: page.logic
    detailState: page.pageState

    transcriptColumns: [
        TranscribeView {
            id: transcript
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.topMargin: 24
            anchors.rightMargin: 24
            logic: page.logic.transcribeLogic
            fontSizeMode: page.pageState.fontSizeModeValue
            clickable: true
            ScrollBar.vertical: LiveScrollBar { view: transcript }
        }
    ]
}
