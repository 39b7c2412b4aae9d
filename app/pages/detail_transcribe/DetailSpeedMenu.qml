import QtQuick
import QtQuick.Controls
import Tallivox

// The speed menu: 96 x 216, the rates top to bottom, the current one marked. It opens 13 px above
// its button, or 8 px below it when there is no room above. It is worked with the pointer only: a
// tap outside closes it, no key does.
Popup {
    id: menu
    property list<real> rates
    property real currentRate: 1
    signal picked(real rate)

    // Places the menu by the button (in the window's overlay) and opens it.
    function openBy(button: Item) {
        if (!button || !button.visible) return
        const top = Overlay.overlay
        const at = button.mapToItem(top, 0, 0)
        x = at.x + button.width / 2 - 48
        const above = at.y - 229
        y = above < 0 ? at.y + button.height + 8 : above
        open()
    }

    parent: Overlay.overlay
    width: 96
    height: 216
    padding: 12
    modal: true
    dim: false
    closePolicy: Popup.CloseOnPressOutside
    Overlay.modal: Item {}

    background: Rectangle {
        objectName: "speedMenu"
        radius: 6
        color: ThemeUtil.getColor("white")
        border.width: 1
        border.color: LiveStyle.boxBorder
    }

    contentItem: DetailSpeedMenuRows {
        rates: menu.rates
        currentRate: menu.currentRate
        onPicked: rate => {
            menu.close()
            menu.picked(rate)
        }
    }
}
