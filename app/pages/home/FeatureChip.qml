import QtQuick
import Tallivox

// One choice of a card as a small rounded chip: 12 px text, 8 px inside, 8 px gap after it. The
// language pair chip holds two labels and the direction arrow, 5 px inside.
Item {
    id: chip
    property string text
    property bool pair: false
    property string first
    property string second
    width: body.width + 8
    height: 24

    Rectangle {
        id: body
        objectName: chip.pair ? "languagePairChip" : "featureChip"
        width: content.width
        height: 24
        radius: 3
        color: ThemeUtil.getColor("home_trans_card_assistant_title_bg")
        Row {
            id: content
            height: 24
            leftPadding: chip.pair ? 5 : 8
            rightPadding: chip.pair ? 5 : 8
            FeatureChipText {
                objectName: chip.pair ? "pairFirst" : "chipText"
                text: chip.pair ? chip.first : chip.text
            }
            Item {
                visible: chip.pair
                width: 20
                height: 24
                AssetIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    path: "assets/icons/home/check-small.svg"
                }
            }
            FeatureChipText {
                objectName: "pairSecond"
                visible: chip.pair
                text: chip.second
            }
        }
    }
}
