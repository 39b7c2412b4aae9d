import QtQuick
import QtQuick.Dialogs
import Tallivox

// The export's folder dialog: the desktop's (through the portal where there is one), or Qt's own
// inside this window. ExportHost makes it on the first export, so the dialogs module is not
// loaded while the program starts; it opens at once for that export and then for every request.
Item {
    id: picker
    // The folder of the request that made the picker.
    property url firstFolder

    function openAt(initial: url) {
        if (String(initial) !== "")
            folderDialog.currentFolder = initial
        folderDialog.open()
    }

    Component.onCompleted: picker.openAt(picker.firstFolder)

    FolderDialog {
        id: folderDialog
        objectName: "exportFolderDialog"
        // Without a native dialog (no portal, no platform dialog) Qt shows its own inside this
        // window; the window is known only once the picker is placed, so it is bound, not looked up.
        parentWindow: picker.Window.window
        onAccepted: DownloadUtil.folderChosen(folderDialog.selectedFolder)
        onRejected: DownloadUtil.folderCancelled()
    }

    Connections {
        target: DownloadUtil
        function onFolderRequested(initial) { picker.openAt(initial) }
    }
}
