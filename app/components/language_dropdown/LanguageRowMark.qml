import QtQml

// The row of an open language list that the keys have marked: it starts on the chosen row and
// moves within the list.
QtObject {
    id: mark
    // [{id, label, selected}] as the chooser's logic gives them.
    property var rows: []
    property int index: -1

    function reset() {
        let chosen = -1
        for (let i = 0; i < mark.rows.length; ++i)
            if (mark.rows[i].selected) chosen = i
        mark.index = chosen >= 0 ? chosen : (mark.rows.length > 0 ? 0 : -1)
    }
    function move(step) {
        if (mark.rows.length === 0) return
        mark.index = Math.max(0, Math.min(mark.rows.length - 1, mark.index + step))
    }
    // The id of the marked row, or -1 when none is marked.
    function markedId() {
        return mark.index >= 0 && mark.index < mark.rows.length ? mark.rows[mark.index].id : -1
    }
}
