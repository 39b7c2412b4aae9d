import QtQuick
import Tallivox

// The /recordTranslation screen: a running recording with, when real-time translation is on, the
// language pair (source box, swap button, target chooser; the other way round after a swap) and
// the font size button in its header, and the live transcript beside its live translation.
RecordScreen {
    id: page
    required property RecordTranslationLogic logic
    required property RecordTranslationState pageState
    recording: page.logic
    recordState: page.pageState
    translation: true
    title: AppLocalizations.translationFile
    exitMessage: AppLocalizations.exitTranslationMessage

    headerTools: [
        Row {
            id: pairRow
            objectName: "languagePairRow"
            readonly property bool sourceFirst: page.screenLogic.card.state.sourceFirst
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            spacing: 8
            layoutDirection: pairRow.sourceFirst ? Qt.LeftToRight : Qt.RightToLeft

            Rectangle {
                objectName: "recordSourceBox"
                width: 94
                height: 32
                radius: 4
                color: ThemeUtil.getColor("white")
                border.width: 1
                border.color: LiveStyle.boxBorder
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: page.screenLogic.card.state.translationSourceLabel
                    textFormat: Text.PlainText
                    lineHeight: 1.5714
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 14
                    color: ThemeUtil.getColor("home_trans_card_recorder_mode_font")
                }
            }
            VelmoraIconButton {
                objectName: "recordSwapButton"
                anchors.verticalCenter: parent.verticalCenter
                tooltip: AppLocalizations.switchText
                direction: ArrowDirection.Bottom
                tapAction: () => page.screenLogic.swap()
            }
            TranslationDropdown {
                objectName: "recordTranslationDropdown"
                width: 94
                height: 32
                initialCode: page.screenLogic.card.state.translationTargetCode
                alignRight: pairRow.sourceFirst
                onChanged: language => page.screenLogic.languageReported(language)
            }
        },
        RecordFontSizeButton {}
    ]

    liveView: [
        // The transcript and translation columns; the views themselves (TranscribeView and
        // TranslationView over page.logic's view controllers, with page.screenLogic.fontSizeMode)
        // are not in this tree yet.
        Rectangle {
            objectName: "translationPanel"
            anchors.fill: parent
            radius: 12
            color: ThemeUtil.getColor("record_record_body_background")
            Rectangle {
                objectName: "columnDivider"
                anchors.centerIn: parent
                width: 1
                height: Math.min(540, parent.height) - 48
                color: LiveStyle.divider
            }
        }
    ]
}
