pragma ComponentBehavior: Bound

import QtQuick
import Tallivox

// The rows of the selection bar's download menu, one per export kind. It takes the keyboard focus
// when the menu opens: Down and Up move a focus ring through the rows, Return, Enter or Space
// choose the ringed row and Escape closes the menu. Every choice closes the menu first.
Column {
    id: rows
    required property var closeMenu
    property var kinds: []
    // The ringed row: none until a key moves the ring (Down: the first row, Up: the last).
    property int current: -1

    signal picked(string kind)
    // The menu was closed from the keyboard (a row chosen or Escape).
    signal keyboardDone()

    topPadding: 6
    focus: true
    Component.onCompleted: rows.forceActiveFocus()

    function close() {
        const hide = rows.closeMenu
        hide()
    }

    function choose(index: int) {
        const kind = rows.kinds[index]
        rows.close()
        rows.picked(kind)
    }

    function chooseCurrent() {
        if (rows.current < 0) return
        rows.choose(rows.current)
        rows.keyboardDone()
    }

    Keys.onUpPressed: rows.current = rows.current <= 0 ? rows.kinds.length - 1 : rows.current - 1
    Keys.onDownPressed: rows.current = (rows.current + 1) % rows.kinds.length
    Keys.onReturnPressed: rows.chooseCurrent()
    Keys.onEnterPressed: rows.chooseCurrent()
    Keys.onSpacePressed: rows.chooseCurrent()
    Keys.onEscapePressed: {
        rows.close()
        rows.keyboardDone()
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

            // Around the row itself (inside the item's side margins).
            Item {
                x: 6
                width: 208
                height: 36
                FocusRing {
                    controlRadius: 4
                    visible: rows.current === row.index
                }
            }
        }
    }
}
