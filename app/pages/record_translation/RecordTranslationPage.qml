import QtQuick
import QtQuick.Controls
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
        RecordFontSizeButton {
            id: fontButton
            onTap: FontSizeSelectorOverlay.show(fontButton, page.screenLogic.fontSizeMode,
                                                mode => page.screenLogic.fontSizePicked(mode))
        }
    ]

    liveView: [
        // The live transcript beside its live translation.
        Rectangle {
            objectName: "translationPanel"
            anchors.fill: parent
            color: ThemeUtil.getColor("record_record_body_background")
            TranscribeView {
                id: liveTranscript
                anchors.left: parent.left
                anchors.right: parent.horizontalCenter
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.leftMargin: 24
                anchors.topMargin: 24
                anchors.rightMargin: 24
                logic: page.logic.transcribeLogic
                fontSizeMode: page.screenLogic.fontSizeMode
                clickable: false
                ScrollBar.vertical: LiveScrollBar { view: liveTranscript }
            }
            // Between the columns: a light grey strip 540 px high (radius 12) holding the grey
            // line, 24 px in from its ends.
            Rectangle {
                objectName: "columnStrip"
                anchors.centerIn: parent
                width: 1
                height: Math.min(540, parent.height)
                radius: 12
                color: ThemeUtil.getColor("record_column_strip_background")
                Rectangle {
                    objectName: "columnDivider"
                    anchors.centerIn: parent
                    width: 1
                    height: parent.height - 48
                    color: LiveStyle.divider
                }
            }
            TranslationView {
                id: liveTranslation
                anchors.left: parent.horizontalCenter
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.leftMargin: 24
                anchors.topMargin: 24
                anchors.rightMargin: 24
                logic: page.logic.translationLogic
                fontSizeMode: page.screenLogic.fontSizeMode
                clickable: false
                ScrollBar.vertical: LiveScrollBar { view: liveTranslation }
            }
        }
    ]
}
