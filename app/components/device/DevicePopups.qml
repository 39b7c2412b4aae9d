import QtQuick
import Tallivox

// Opens the device popup and the switch dialog over the window; the popup's switch link hands
// over to the dialog. `switchLogTag` names the log a confirmed switch is written to (none: not
// logged). Both are loaded by file when first opened, so a screen that never opens them does not
// load them.
Item {
    id: root
    property string switchLogTag: ""

    property Component popupComponent: null
    property Component dialogComponent: null

    function showPopup(anchorRect: rect, position: int, showSwitchLink: bool) {
        if (!root.popupComponent) root.popupComponent = Qt.createComponent("DeviceView.qml")
        const view = root.popupComponent.createObject(root, {
            anchorRect: anchorRect, position: position, showSwitchLink: showSwitchLink
        })
        if (!view) {
            console.warn("DevicePopups: the device popup could not be made:", root.popupComponent.errorString())
            return null
        }
        view.switchRequested.connect(root.showSwitchDialog)
        view.open()
        return view
    }

    function showSwitchDialog() {
        if (!root.dialogComponent) root.dialogComponent = Qt.createComponent("MultiDeviceModal.qml")
        const dialog = root.dialogComponent.createObject(root, { logTag: root.switchLogTag })
        if (!dialog) {
            console.warn("DevicePopups: the switch dialog could not be made:", root.dialogComponent.errorString())
            return null
        }
        dialog.open()
        return dialog
    }
}
