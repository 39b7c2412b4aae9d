import QtQuick
import Tallivox

// What the transcription chooser's panel holds: the three tabs (blue while selected or under the
// pointer, the selected one with a bar) and, 8 px below, the selected tab's rows; the ethnic list
// is laid out flat, the others scroll.
Column {
    id: content
    property string selectedTab
    property var rows: []
    property real listHeight: 0
    property int marked: -1
    signal tabChosen(string group)
    signal picked(int id)

    spacing: 8

    Row {
        width: 220
        height: 28
        leftPadding: (220 - 3 * 69) / 4
        spacing: (220 - 3 * 69) / 4
        Repeater {
            model: [
                { group: "chinese", text: AppLocalizations.languageTabChinese, selected: content.selectedTab === "chinese" },
                { group: "foreign", text: AppLocalizations.languageTabForeign, selected: content.selectedTab === "foreign" },
                { group: "ethnic", text: AppLocalizations.languageTabEthnic, selected: content.selectedTab === "ethnic" }
            ]
            onItemAdded: (index, item) => item.chosen.connect(content.tabChosen)
            delegate: Item {
                id: tab
                required property var modelData
                signal chosen(string group)
                objectName: "languageTab_" + tab.modelData.group
                width: 69
                height: 28
                Text {
                    anchors.centerIn: parent
                    text: tab.modelData.text
                    textFormat: Text.PlainText
                    font.family: KitStyle.bodyFont.family
                    font.pixelSize: 14
                    color: tab.modelData.selected || tabHover.hovered ? LiveStyle.blue
                                                                      : LiveStyle.greyText
                }
                Rectangle {
                    objectName: "tabBar"
                    visible: tab.modelData.selected
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 28
                    height: 2
                    color: LiveStyle.blue
                }
                HoverHandler {
                    id: tabHover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: tab.chosen(tab.modelData.group)
                }
            }
        }
    }

    LanguageDropdownRows {
        width: 220
        height: content.listHeight
        rows: content.rows
        marked: content.marked
        scrolls: content.selectedTab !== "ethnic"
        onPicked: id => content.picked(id)
    }
}
