import QtQuick
import Tallivox

// The switch dialog: the connected recorders to choose the main one from. `logTag` names the log
// a confirmed switch is written to (none: not logged).
ModalDialog {
    id: dialog
    property string logTag
    objectName: "multiDeviceModal"
    dismissible: true
    onClosed: destroy()
    contentItem: MultiDeviceDialogContent {
        switchLogTag: dialog.logTag
    }
}
