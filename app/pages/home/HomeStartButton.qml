import QtQuick
import QtQuick.Templates as T
import Tallivox

// A card's Start button: 80 x 32, fully rounded, lighter under the pointer. Reached with Tab (a
// click gives no focus); Space, Return and Enter press it, and a ring shows the focus.
T.AbstractButton {
    id: button
    width: 80
    height: 32
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    background: Rectangle {
        radius: 16
        color: button.hovered ? LiveStyle.blueHover : LiveStyle.blue

        FocusRing {
            controlRadius: 16
            visible: button.visualFocus
        }
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 4
            AssetIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                path: "assets/icons/home/right.svg"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.cardAction
                textFormat: Text.PlainText
                font.family: KitStyle.bodyFont.family
                font.pixelSize: 14
                color: ThemeUtil.getColor("home_trans_card_start_font")
            }
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
