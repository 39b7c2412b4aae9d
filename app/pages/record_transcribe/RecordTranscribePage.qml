import QtQuick
import QtQuick.Controls
import Tallivox

// The /recordTranscribe screen: a running recording with, when real-time transcription is on,
// the transcription language chooser and the font size button in its header and the live
// transcript in its body.
RecordScreen {
    id: page
    required property RecordTranscribeLogic logic
    required property RecordTranscribeState pageState
    recording: page.logic
    recordState: page.pageState
    title: AppLocalizations.transcribeFile
    exitMessage: AppLocalizations.exitRecordingMessage

    headerTools: [
        TranscribeDropdown {
            objectName: "recordTranscribeDropdown"
            width: 135
            height: 32
            visibleRows: 10
            initialGroup: page.screenLogic.card.state.transcribeLanguageGroup
            initialCode: page.screenLogic.card.state.transcribeLanguageCode
            initialLanguageType: page.screenLogic.transcribeLanguageType
            onChanged: language => page.screenLogic.languageReported(language)
        },
        RecordFontSizeButton {
            id: fontButton
            onTap: FontSizeSelectorOverlay.show(fontButton, page.screenLogic.fontSizeMode,
                                                mode => page.screenLogic.fontSizePicked(mode))
        }
    ]

    liveView: [
        // The live transcript.
        Rectangle {
            objectName: "transcriptPanel"
            anchors.fill: parent
            radius: 12
            color: ThemeUtil.getColor("record_record_body_background")
            TranscribeView {
                id: liveTranscript
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.topMargin: 24
                anchors.rightMargin: 24
                logic: page.logic.transcribeLogic
                fontSizeMode: page.screenLogic.fontSizeMode
                clickable: false
                ScrollBar.vertical: LiveScrollBar { view: liveTranscript }
            }
        }
    ]
}
