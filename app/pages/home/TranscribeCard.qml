import QtQuick
import Tallivox

// The "录音转写" card: a recording with optional real-time transcription.
RecordingCard {
    id: card
    cardType: RecordingCardType.Transcribe
    title: AppLocalizations.transcribeTitle
    languageLabel: AppLocalizations.cardLanguage
    TranscribeDropdown {
            objectName: "cardTranscribeDropdown"
            width: 220
            visibleRows: 6
            initialGroup: card.logic.card.state.transcribeLanguageGroup
            initialCode: card.logic.card.state.transcribeLanguageCode
            initialLanguageType: card.logic.transcribeLanguageType
            onChanged: language => card.logic.languageReported(language)
    }
}
