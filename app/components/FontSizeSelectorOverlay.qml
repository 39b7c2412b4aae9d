pragma Singleton
import QtQuick
import QtQuick.Controls

// The font-size popup; one at a time in the whole application. A screen opens it from its
// font-size icon with show(icon, currentMode, selectAction); the panel follows that icon and is
// hidden while the icon is gone, but its layer stays until a tap closes it.
QtObject {
    id: root

    // The open popup layer, null when none is open.
    property Item currentEntry: null
    readonly property bool isOpen: root.currentEntry !== null

    // Made on first use (by file: a singleton naming its module's types makes a load cycle).
    property Component layerComponent: null

    // `selectAction` gets the chosen FontSizeMode. While a popup is open a second call does
    // nothing, whatever its arguments.
    function show(target, currentMode: int, selectAction) {
        if (root.currentEntry || !target) return
        const top = target.Overlay.overlay
        if (!top) return
        if (!root.layerComponent) root.layerComponent = Qt.createComponent("FontSizePopupLayer.qml")
        root.currentEntry = root.layerComponent.createObject(top, {
            target: target, currentMode: currentMode, selectAction: selectAction
        })
        if (root.currentEntry) root.currentEntry.closeRequested.connect(root.hide)
    }

    function hide() {
        if (!root.currentEntry) return
        root.currentEntry.visible = false
        root.currentEntry.destroy()
        root.currentEntry = null
    }
}
