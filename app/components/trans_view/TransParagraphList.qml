import QtQuick
import Tallivox

// The paragraphs of a transcript or translation view, one block of styled text each, drawn from
// the view state's paragraph model, each row as a picture (ParagraphCanvas). The styled text is
// built (escaped) by the model. A long paragraph comes as several rows, pieces of its lines drawn
// one under the other with no gap, so that they draw the whole paragraph's picture: only the last
// one has the space below it. The model cuts them where this view's text breaks its lines, and
// again when the width or the text size changes.
ListView {
    id: list

    property TransViewState viewState: null
    // FontSizeMode's index: small, medium or large.
    property int fontSizeMode: 0
    // Runs take taps (the transcript on the detail screens); a tap reports the run's segment.
    property bool tappable: false
    readonly property int textPixelSize: [14, 20, 24][fontSizeMode] ?? 14
    // The colour behind the text: rows drawn on an opaque one are copied without blending.
    property color paperColor: "transparent"

    signal segmentTapped(int segmentIndex)

    model: viewState ? viewState.paragraphs : null
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    reuseItems: true
    // The list has no use for a current row. Its highlight (an empty item when none is given)
    // would follow the current row at the list's move speed, a frame each step: after a jump
    // across a long transcript, for minutes at a screen at rest.
    highlightFollowsCurrentItem: false
    // Nor does it keep a current row built: out of sight it would be moved with every change of
    // the rows above the view (the cut from the start while the reader is further on), a frame
    // each with the same picture.
    currentIndex: -1

    // The paragraphs in sight are cut first.
    function updateTextLayout() {
        if (!list.viewState)
            return
        const first = list.indexAt(list.width / 2, list.contentY + 1)
        list.viewState.paragraphs.setTextLayout(list.width, ThemeUtil.fontFamily, list.textPixelSize, list.tappable,
                                                Math.max(0, first))
        inSight.restart()
    }
    // Rows in sight that are not cut yet (the view went ahead of the cutting: a drag of the scroll
    // bar, a jump to the sentence played) are cut at once, once the list has laid them out.
    function cutInSight() {
        if (!list.viewState)
            return
        list.forceLayout()
        const x = list.width / 2
        const first = list.indexAt(x, list.contentY + 1)
        const last = list.indexAt(x, list.contentY + list.height - 1)
        if (first >= 0)
            list.viewState.paragraphs.cutInSight(first, last >= 0 ? last : list.count - 1)
    }
    // The reader's place while the cut changes rows (the rows above and in sight change their
    // heights as they are cut, and a part cut on its own is cut again): the line at the top of the
    // list stays where it is on the screen, and a list at its end stays there, its last line in
    // sight. Not while the list moves, by the user or to a sentence.
    property var readerPlace: null
    // The list was moved to its end (the scroll bar dragged there, the scroll to the end): the end
    // the list knew then, which the rows laid out since may have moved.
    property bool showsEnd: false
    property bool keepingPlace: false
    Connections {
        target: list.viewState?.paragraphs ?? null
        function onRowsAboutToBeCut() {
            list.readerPlace = list.placeAtTop()
        }
        function onRowsCut() {
            list.keepPlace(list.readerPlace)
            list.readerPlace = null
        }
    }
    function placeAtTop() {
        if (!list.viewState || list.moving || scroll.running || list.count === 0)
            return null
        list.forceLayout()
        if (list.showsEnd)
            return {
                "atEnd": true
            }
        const rows = list.viewState.paragraphs
        const row = list.indexAt(list.width / 2, list.contentY + 1)
        const item = row >= 0 ? list.itemAtIndex(row) : null
        if (!item)
            return null
        const offset = rows.lineAt(row, list.contentY + 1 - item.y)
        return {
            "paragraph": rows.paragraphOf(row),
            "offset": offset,
            "y": item.y + rows.lineTop(row, offset) - list.contentY
        }
    }
    function keepPlace(place) {
        if (!place || !list.viewState || list.moving || scroll.running)
            return
        list.forceLayout()
        list.keepingPlace = true
        if (place.atEnd)
            list.showEnd()
        else
            list.keepLine(place)
        list.keepingPlace = false
    }
    function keepLine(place) {
        const rows = list.viewState.paragraphs
        const row = rows.rowOfText(place.paragraph, place.offset)
        if (row < 0)
            return
        let item = list.itemAtIndex(row)
        if (!item) {
            // Its row was not built: the list lays the rows out again from it.
            list.positionViewAtIndex(row, ListView.Beginning)
            list.forceLayout()
            item = list.itemAtIndex(row)
            if (!item)
                return
        }
        const shift = item.y + rows.lineTop(row, place.offset) - list.contentY - place.y
        if (Math.abs(shift) >= 0.5)
            list.contentY += shift
    }
    onContentYChanged: {
        if (!list.keepingPlace)
            list.showsEnd = list.atYEnd
        inSight.restart()
    }
    // A moving list (a flick, a drag, its glide) moves its rows' pictures as they are; they
    // settle when it stops (onMovementEnded, the glide's onStopped).
    Connections {
        target: list.contentItem
        function onYChanged() {
            if (!list.moving && !scroll.running)
                list.settleRows()
        }
    }
    function settleRows() {
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].canvas)
                rows[i].canvas.settle()
        }
    }
    // The list's end as laid out, with its last line whole. A move to the end (the scroll bar, the
    // wheel, a flick) goes where the list's estimate of the rows not built yet puts it: once the
    // rows there are built, the end may stand a few pixels further on, or, while the cut changes
    // the rows during the move, more. The list's own move to its end stops at the end it estimated
    // before it built the last rows, so it is asked again once they are built.
    function showEnd() {
        if (list.count === 0)
            return
        const keeping = list.keepingPlace
        list.keepingPlace = true
        for (let tries = 0; tries < 3 && (tries === 0 || !list.atYEnd); ++tries)
            list.positionViewAtEnd()
        list.keepingPlace = keeping
        list.showsEnd = true
    }
    onMovementEnded: {
        if (list.showsEnd && !scroll.running)
            list.showEnd()
        list.settleRows()
    }
    onHeightChanged: inSight.restart()
    // Once the move's events are handled: a drag moves the list many times between two frames.
    Timer {
        id: inSight
        interval: 0
        onTriggered: list.cutInSight()
    }
    onWidthChanged: list.updateTextLayout()
    onTextPixelSizeChanged: list.updateTextLayout()
    onTappableChanged: list.updateTextLayout()
    onViewStateChanged: list.updateTextLayout()
    Component.onCompleted: list.updateTextLayout()

    // The end of the list, over `duration` ms with an ease-out curve (0: a jump).
    function scrollToEnd(duration) {
        const end = Math.max(originY, originY + contentHeight - height)
        if (duration <= 0) {
            scroll.stop()
            contentY = end
            return
        }
        scroll.to = end
        scroll.duration = duration
        scroll.easing.type = Easing.OutCubic
        scroll.restart()
    }
    // The row (a paragraph, or the piece of a long one) at a tenth of the height from the top,
    // over 300 ms. A row not built yet (far from the rows in view, where the list only estimates
    // their heights) is built at its place first, so the list lands on it and not on its share of
    // the estimated height.
    function bringParagraphIntoView(row) {
        if (row < 0 || row >= list.count)
            return
        let item = list.itemAtIndex(row)
        if (!item) {
            scroll.stop()
            list.positionViewAtIndex(row, ListView.Beginning)
            item = list.itemAtIndex(row)
            if (!item)
                return
        }
        const maxY = Math.max(list.originY, list.originY + list.contentHeight - list.height)
        const to = Math.min(maxY, Math.max(list.originY, item.y - 0.1 * list.height))
        // Another sentence of the same row asks for the same place: restarting the scroll there
        // would only draw another 300 ms of frames that move the list by less than a pixel.
        if (Math.abs(to - (scroll.running ? scroll.to : list.contentY)) < 0.5)
            return
        scroll.to = to
        scroll.duration = 300
        scroll.easing.type = Easing.InOutQuad
        scroll.restart()
    }

    NumberAnimation {
        id: scroll
        objectName: "paragraphScroll"
        target: list
        property: "contentY"
        // In the glide's last frame.
        onStopped: list.settleRows()
    }

    delegate: Item {
        id: block
        required property string richText
        required property string linkedText
        required property bool rightToLeft
        required property bool endsParagraph
        // A piece of a long paragraph is laid out with the lines above it (this tall) and the line
        // below it, so that its lines break and justify as in the whole paragraph; the row draws
        // only its own lines. A piece that the paragraph continues is as tall as its own lines
        // (linesHeight).
        required property real contextTop
        required property real linesHeight
        readonly property TransParagraphList owner: ListView.view as TransParagraphList
        readonly property int pixelSize: owner ? owner.textPixelSize : 14
        readonly property bool tappable: owner ? owner.tappable : false
        readonly property ParagraphCanvas canvas: paragraph

        width: ListView.view.width
        // Every line takes 1.6 of its height, the last one too; then 8 px to the next paragraph.
        height: block.linesHeight >= 0 ? block.linesHeight
                                       : paragraph.contentHeight - block.contextTop + (block.endsParagraph ? 8 : 0)

        // Rows above it changed their heights: its place on the pixel grid may have too.
        onYChanged: paragraph.settle()

        ParagraphCanvas {
            id: paragraph
            objectName: "paragraph"
            width: parent.width
            rowHeight: block.height
            contextTop: block.contextTop
            fillColor: block.owner ? block.owner.paperColor : "transparent"
            // Right to left as a whole when the paragraph holds such a language.
            text: {
                const runs = block.tappable ? block.linkedText : block.richText
                return block.rightToLeft ? "<div dir=\"rtl\">" + runs + "</div>" : runs
            }
            font.family: ThemeUtil.fontFamily
            font.pixelSize: block.pixelSize
            links: block.tappable
            onLinkActivated: link => block.owner.segmentTapped(parseInt(link))
        }
    }
}
