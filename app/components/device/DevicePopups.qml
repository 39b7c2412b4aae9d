import QtQuick
import Tallivox

// Opens the device popup and the switch dialog over the window; the popup's switch link hands
// over to the dialog. `switchLogTag` names the log a confirmed switch is written to (none: not
// logged).
Item {
    id: root
    property string switchLogTag: ""

    function showPopup(anchorRect: rect, position: int, showSwitchLink: bool) {
        const view = popupComponent.createObject(root, {
            anchorRect: anchorRect, position: position, showSwitchLink: showSwitchLink
        }) as DeviceView
        view.switchRequested.connect(root.showSwitchDialog)
        view.open()
        return view
    }

    function showSwitchDialog() {
        const dialog = dialogComponent.createObject(root, { logTag: root.switchLogTag }) as ModalDialog
        dialog.open()
        return dialog
    }

    Component {
        id: popupComponent
        DeviceView {}
    }

    Component {
        id: dialogComponent
        ModalDialog {
            id: dialog
            property string logTag
            objectName: "multiDeviceModal"
            dismissible: true
            onClosed: destroy()
            contentItem: MultiDeviceDialogContent {
                switchLogTag: dialog.logTag
                onCloseRequested: dialog.close()
            }
        }
    }
}
