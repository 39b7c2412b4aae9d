import QtQuick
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
        // The font size button; it opens the kit's font size popup once the kit is here.
        RecordFontSizeButton {}
    ]

    liveView: [
        // The live transcript's panel; the transcript view (TranscribeView over
        // page.logic.transcribeLogic with page.screenLogic.fontSizeMode) is not in this tree yet.
        Rectangle {
            objectName: "transcriptPanel"
            anchors.fill: parent
            radius: 12
            color: ThemeUtil.getColor("record_record_body_background")
        }
    ]
}
