import QtQuick
import QtQuick.Controls
import Tallivox

// The frame every recording card shares (268 x 362): title and Start button, chip marquee, mode
// chooser, the card's language row and the real-time row. The card's logic does the work; a card
// kind gives its type, title, language label and language row.
Rectangle {
    id: card
    property alias cardType: cardLogic.cardType
    property string title
    property string languageLabel
    // The card kind's language row.
    default property alias languageRow: languageHolder.data
    readonly property alias logic: cardLogic

    width: 268
    height: 362
    radius: 12
    color: ThemeUtil.getColor("white")
    border.width: cardLogic.selected ? 1 : 0.5
    border.color: cardLogic.selected ? LiveStyle.blue : LiveStyle.cardBorder
    Behavior on border.color { ColorAnimation { duration: 150 } }
    Behavior on border.width { NumberAnimation { duration: 150 } }

    RecordingCardLogic { id: cardLogic }

    Component.onCompleted: cardLogic.shown()

    AssetIcon {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: card.border.width
        height: 130
        path: "assets/images/home/background.png"
    }


    // 4 px wider on each side than the content, so that the focus rings of the full-width
    // controls are not clipped.
    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: 32
        anchors.bottomMargin: 32
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        contentWidth: scroller.width
        contentHeight: content.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            x: 4
            width: scroller.width - 8

            Item {
                width: parent.width
                height: 32
                Text {
                    objectName: "cardTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !cardLogic.restarting
                    text: card.title
                    textFormat: Text.PlainText
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 24
                    font.weight: Font.Medium
                    color: ThemeUtil.getColor("home_trans_card_title_font")
                }
                HomeStartButton {
                    objectName: "startButton"
                    anchors.right: parent.right
                    onClicked: cardLogic.startRecordOrTrans()
                }
            }

            Item { width: 1; height: 18 }
            // A new marquee for every change of what it shows: it measures itself again.
            Repeater {
                model: [{ key: cardLogic.chipKey, chips: cardLogic.chips }]
                delegate: AutoScrollContainer {
                    required property var modelData
                    objectName: "marquee"
                    width: 220
                    chips: modelData.chips
                }
            }

            Item { width: 1; height: 32 }
            HomeCardLabel { text: AppLocalizations.cardMode }
            Item { width: 1; height: 8 }
            CommonDropdown {
                objectName: "modeChooser"
                items: cardLogic.modes
                value: cardLogic.mode
                onChanged: item => cardLogic.chooseMode(item.value, item.label)
            }

            Item { width: 1; height: 24 }
            HomeCardLabel { text: card.languageLabel }
            Item { width: 1; height: 8 }
            Item {
                id: languageHolder
                width: parent.width
                height: 32
            }

            Item { width: 1; height: 24 }
            Item {
                width: parent.width
                height: 24
                HomeCardLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.cardRealtime
                }
                CommonSwitch {
                    objectName: "realtimeSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    value: cardLogic.realtime
                    onChanged: on => cardLogic.switchRealtime(on)
                }
            }
        }
    }

    // A press anywhere on the card, also on its controls, selects it; the press goes on to them.
    MouseArea {
        anchors.fill: parent
        z: 1
        onPressed: mouse => {
            cardLogic.press()
            mouse.accepted = false
        }
    }
}
