import QtQuick
import QtQuick.Controls
import Tallivox

// The floating panel of an open language chooser, in the window's overlay layer. A transparent
// layer covers the rest of the window: a press there closes the panel and reaches nothing else.
Popup {
    id: panel
    property real borderWidth: 0

    parent: Overlay.overlay
    modal: true
    dim: false
    padding: 0
    topPadding: 6
    bottomPadding: 4
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    Overlay.modal: Item {}

    background: Item {
        SoftShadow {
            anchors.fill: parent
            radius: 6
        }
        Rectangle {
            objectName: "panelBackground"
            anchors.fill: parent
            radius: 6
            color: ThemeUtil.getColor("white")
            border.width: panel.borderWidth
            border.color: LiveStyle.divider
        }
    }
}
