import QtQuick
import Tallivox

// The home screen's recorder bar: the family name, the info icon (while a recorder is selected)
// that opens the device popup below the bar, and the switch button, active with two or more
// recorders, that opens the switch dialog.
Rectangle {
    id: root
    objectName: "deviceInfoCard"
    width: 268
    height: 36
    radius: 4
    color: ThemeUtil.getColor("home_device_card_background")

    DevicePresence { id: presence }
    DevicePopups { id: popups }

    Row {
        x: 12
        height: parent.height
        spacing: 6

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: AppLocalizations.deviceFamily
            textFormat: Text.PlainText
            font: KitStyle.bodyFont
            color: ThemeUtil.getColor("home_device_card_title_font")
        }

        ArrowTooltip {
            id: info
            objectName: "deviceCardInfo"
            visible: presence.hasSelection
            anchors.verticalCenter: parent.verticalCenter
            direction: ArrowDirection.Top
            message: AppLocalizations.deviceInfo
            onTap: {
                const at = root.mapToItem(null, 0, 0)
                popups.showPopup(Qt.rect(at.x, at.y - 10, 0, root.height), DevicePopupPosition.BottomRight, false)
            }

            AssetIcon {
                width: 16
                height: 16
                path: infoHover.hovered ? "assets/icons/home/info_hover.svg" : "assets/icons/home/info.svg"
                HoverHandler { id: infoHover }
            }
        }
    }

    Text {
        id: switchButton
        objectName: "deviceCardSwitch"
        enabled: presence.canSwitch
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: AppLocalizations.switchText
        textFormat: Text.PlainText
        font: KitStyle.bodyFont
        // Grey at half opacity while inert.
        color: switchButton.enabled ? ThemeUtil.getColor("home_device_card_check_font") : DeviceStyle.inert
        opacity: switchButton.enabled ? 1 : 0.5

        MouseArea {
            anchors.fill: parent
            anchors.margins: -6
            enabled: switchButton.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                presence.beginSwitch()
                popups.showSwitchDialog()
            }
        }
    }
}
