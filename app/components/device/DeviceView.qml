import QtQuick
import QtQuick.Controls
import Tallivox

// The device popup over the whole window: a 268 x 278 panel with the main recorder's name,
// battery, storage, serial number and version. A tap anywhere but on the switch link closes it.
Popup {
    id: root
    objectName: "deviceView"
    // The anchor's box in window coordinates and where the panel goes beside it.
    property rect anchorRect
    property int position: DevicePopupPosition.BottomRight
    property bool showSwitchLink: false
    readonly property DeviceViewLogic logic: logic
    signal switchRequested()

    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: false
    // Takes the keys, so that Escape closes it.
    focus: true
    closePolicy: Popup.CloseOnEscape
    background: null

    onAboutToShow: logic.open()
    onClosed: {
        logic.close()
        root.destroy()
    }

    DeviceViewLogic { id: logic }
    DevicePresence { id: presence }

    // The popup's content item fills the window: the layer that catches taps.
    Item {
        id: layer
        anchors.fill: parent

        MouseArea {
            objectName: "deviceViewCatcher"
            anchors.fill: parent
            onClicked: root.close()
        }

        SoftShadow {
            anchors.fill: panel
            radius: panel.radius
        }

        Rectangle {
            id: panel
            objectName: "deviceViewPanel"
            readonly property point at: logic.popupPosition(root.anchorRect, root.position,
                                                            Qt.size(layer.width, layer.height))
            x: at.x
            y: at.y
            width: 268
            height: 278
            radius: 8
            color: DeviceStyle.panel
            border.width: 0.5
            border.color: DeviceStyle.panelBorder

            Rectangle {
                x: 8
                y: 8
                width: 252
                height: 72
                radius: 8
                color: DeviceStyle.topPanel

                Column {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24 - (link.visible ? link.width + 8 : 0)
                    spacing: 4
                    Text {
                        text: AppLocalizations.deviceMain
                        textFormat: Text.PlainText
                        font: KitStyle.bodyFont
                        color: DeviceStyle.caption
                    }
                    Text {
                        objectName: "deviceViewName"
                        width: parent.width
                        text: logic.details.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: KitStyle.titleFont
                        color: DeviceStyle.text
                    }
                }

                Item {
                    id: link
                    objectName: "deviceViewSwitchLink"
                    // Active with two or more recorders; inert (grey) otherwise, yet it still
                    // takes its taps, so they never reach the closing layer.
                    readonly property bool active: presence.canSwitch
                    visible: root.showSwitchLink
                    width: linkText.implicitWidth
                    height: linkText.implicitHeight
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        id: linkText
                        text: AppLocalizations.deviceSwitchLink
                        textFormat: Text.PlainText
                        font: KitStyle.bodyFont
                        color: link.active ? DeviceStyle.link : DeviceStyle.inert
                    }
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        cursorShape: link.active ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: {
                            if (!link.active) return
                            presence.beginSwitch()
                            root.switchRequested()
                            root.close()
                        }
                    }
                }
            }

            DeviceDetailRows {
                x: 16
                y: 8 + 72 + 16
                details: logic.details
                barWidth: 236
                rowGap: 20
            }
        }
    }
}
