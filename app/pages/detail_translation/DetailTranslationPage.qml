import QtQuick
import QtQuick.Controls
import Tallivox

// The /detailTranslation screen: a stored translation project with the transcript and its
// translation side by side, each highlighting the sentence being played, and the player. An
// original that cannot be shown leaves the translation readable and says why in its own column.
DetailScreen {
    id: page
    required property DetailTranslationLogic logic
    required property DetailTranslationState pageState
    detailLogic: page.logic
    detailState: page.pageState
    columnsShowTranscriptMessage: true

    transcriptColumns: [
        Item {
            id: left
            objectName: "originalColumn"
            width: (parent.width - 1) / 2
            height: parent.height
            DetailEmptyPanel {
                objectName: "originalMessage"
                textName: "originalMessageText"
                visible: page.pageState.transcriptMessage !== ""
                anchors.centerIn: parent
                text: page.pageState.transcriptMessage
            }
            TranscribeView {
                id: transcript
                visible: page.pageState.transcriptMessage === ""
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.topMargin: 24
                anchors.rightMargin: 24
                logic: page.logic.transcribeLogic
                fontSizeMode: page.pageState.fontSizeModeValue
                clickable: true
                ScrollBar.vertical: LiveScrollBar { view: transcript }
            }
        },
        Rectangle {
            objectName: "columnDivider"
            x: left.width
            y: 0
            width: 1
            height: Math.min(540, parent.height)
            color: LiveStyle.divider
        },
        Item {
            objectName: "translationColumn"
            x: left.width + 1
            width: left.width
            height: parent.height
            TranslationView {
                id: translation
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.topMargin: 24
                anchors.rightMargin: 24
                logic: page.logic.translationLogic
                fontSizeMode: page.pageState.fontSizeModeValue
                clickable: true
                ScrollBar.vertical: LiveScrollBar { view: translation }
            }
        }
    ]
}
