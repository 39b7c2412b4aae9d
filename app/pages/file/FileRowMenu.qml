import QtQuick
import Tallivox

// A row's more menu: download (by kind), rename, copy to the recorder, delete. Every entry closes
// the menu first. Download and the copy are dimmed and take no input while the program has no
// export or copy service.
Column {
    id: root
    required property var closeMenu
    required property FileLogic logic
    required property var projectId
    required property bool audioOnly

    function close() {
        const hide = root.closeMenu
        hide()
    }

    HoverSubMenuItem {
        objectName: "menuDownload"
        enabled: root.logic.canExport
        opacity: enabled ? 1 : 0.4
        icon: "assets/icons/file/download.svg"
        text: FileTexts.download
        items: Array.from(FileTexts.exportLabels(root.audioOnly))
        values: Array.from(FileTexts.exportKinds(root.audioOnly))
        onSelected: value => root.logic.exportFromRow(root.projectId, value)
        onClose: root.close()
    }
    HoverMenuItem {
        objectName: "menuRename"
        icon: "assets/icons/file/rename.svg"
        text: FileTexts.rename
        onTap: {
            root.close()
            root.logic.renameFromRow(root.projectId)
        }
    }
    HoverMenuItem {
        objectName: "menuSend"
        enabled: root.logic.canSendToRecorder
        opacity: enabled ? 1 : 0.4
        icon: "assets/icons/file/import.svg"
        text: FileTexts.sendToRecorder
        onTap: {
            root.close()
            root.logic.sendToRecorder(root.projectId)
        }
    }
    HoverMenuItem {
        objectName: "menuDelete"
        icon: "assets/icons/file/delete.svg"
        text: FileTexts.deleteText
        onTap: {
            root.close()
            root.logic.deleteFromRow(root.projectId)
        }
    }
}
