import QtQuick
import Tallivox

// The "同声转译" card: a recording with optional real-time simultaneous translation. Its language
// row reads source box, swap button, target chooser, or the other way round after a swap.
RecordingCard {
    id: card
    cardType: RecordingCardType.Translation
    title: AppLocalizations.translationTitle
    languageLabel: AppLocalizations.cardTranslationLanguage
    Row {
            id: pairRow
            objectName: "translationLanguageRow"
            readonly property bool sourceFirst: card.logic.card.state.sourceFirst
            spacing: 12
            layoutDirection: pairRow.sourceFirst ? Qt.LeftToRight : Qt.RightToLeft

            Rectangle {
                objectName: "sourceBox"
                width: 90
                height: 32
                radius: 4
                color: ThemeUtil.getColor("white")
                border.width: 1
                border.color: LiveStyle.boxBorder
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.logic.card.state.translationSourceLabel
                    textFormat: Text.PlainText
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 14
                    color: ThemeUtil.getColor("home_trans_card_recorder_mode_font")
                }
            }
            VelmoraIconButton {
                objectName: "translation_card_view__translation_check_btn"
                anchors.verticalCenter: parent.verticalCenter
                tooltip: AppLocalizations.switchText
                direction: ArrowDirection.Top
                tapAction: () => card.logic.swapDirection()
            }
            TranslationDropdown {
                objectName: "cardTranslationDropdown"
                width: 90
                initialCode: card.logic.card.state.translationTargetCode
                alignRight: pairRow.sourceFirst
                onChanged: language => card.logic.languageReported(language)
            }
    }
}
