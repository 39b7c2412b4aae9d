pragma ComponentBehavior: Bound

import QtQuick
import Tallivox

// The rows of the selection bar's download menu, one per export kind. A tap on a row closes the
// menu first, then reports the kind.
Column {
    id: rows
    required property var closeMenu
    property var kinds: []

    signal picked(string kind)

    topPadding: 6

    function choose(index: int) {
        const kind = rows.kinds[index]
        const hide = rows.closeMenu
        hide()
        rows.picked(kind)
    }

    Repeater {
        model: rows.kinds
        HoverMenuItem {
            id: row
            required property int index
            required property string modelData
            objectName: "barDownloadItem_" + row.modelData
            text: FileTexts.exportLabel(row.modelData)
            onTap: rows.choose(row.index)
        }
    }
}
