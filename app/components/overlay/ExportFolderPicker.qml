pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Dialogs
import Tallivox

// The export's folder dialog: the desktop's chooser where Qt has one (the platform theme of a
// GTK desktop, or the portal's when the desktop asks for it), else Qt's own inside this window,
// which takes the folder it shows unless the user selects a subfolder. ExportHost makes it on
// the first export, so the dialogs module is not loaded while the program starts; it opens a
// dialog at once for that export and then one for every request.
Item {
    id: picker
    // The folder of the request that made the picker.
    property url firstFolder

    // A new dialog each time: a dialog opened again stays in the folder it showed last, whatever
    // folder it is then given.
    function openAt(initial: url) {
        const dialog = dialogComponent.createObject(picker, String(initial) !== "" ? { currentFolder: initial } : {}) as FolderDialog
        dialog.open()
    }

    Component.onCompleted: picker.openAt(picker.firstFolder)

    Component {
        id: dialogComponent
        FolderDialog {
            id: folderDialog
            objectName: "exportFolderDialog"
            // Without a native dialog (no portal, no platform dialog) Qt shows its own inside this
            // window; the window is known only once the picker is placed, so it is bound, not looked up.
            parentWindow: picker.Window.window
            onAccepted: {
                DownloadUtil.folderChosen(folderDialog.selectedFolder)
                folderDialog.destroy()
            }
            onRejected: {
                DownloadUtil.folderCancelled()
                folderDialog.destroy()
            }
            FolderDialogFallback {
                dialog: folderDialog
            }
        }
    }

    Connections {
        target: DownloadUtil
        function onFolderRequested(initial) { picker.openAt(initial) }
    }
}
