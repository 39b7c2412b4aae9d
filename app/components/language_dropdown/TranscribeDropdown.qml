import QtQuick
import QtQuick.Controls
import Tallivox

// The transcription language chooser: a closed field and, when tapped, a panel with the tabs
// Chinese, foreign and ethnic over the list of the selected tab. `changed(language)` reports the
// starting language once after the first frame and then every picked row.
Item {
    id: root
    property string initialGroup
    property string initialCode
    property var initialLanguageType: null
    property int visibleRows: 6
    property bool startReported: false
    readonly property alias logic: logic
    readonly property alias panelOpen: panel.opened

    signal changed(var language)

    implicitWidth: 220
    implicitHeight: 32

    TranscribeDropdownLogic {
        id: logic
        onChanged: language => root.changed(language)
    }

    LanguageRowMark {
        id: mark
        rows: logic.rows
    }

    LanguageDropdownField {
        objectName: "transcribeField"
        anchors.fill: parent
        label: logic.currentLabel
        open: panel.opened
        onToggled: panel.opened ? panel.close() : root.openPanel()
        onMarkMoved: step => mark.move(step)
        onMarkedTaken: root.pick(mark.markedId())
        onTabMoved: step => {
            const groups = ["chinese", "foreign", "ethnic"]
            const next = groups.indexOf(root.logic.selectedTab) + step
            if (next >= 0 && next < groups.length) root.chooseTab(groups[next])
        }
    }

    function pick(id) {
        root.closePanel()
        if (id >= 0) root.logic.choose(id)
    }
    // The panel goes and comes back measured anew for the other tab's list.
    function chooseTab(group) {
        root.logic.selectedTab = group
        root.closePanel()
        reopen.start()
    }

    // Measures the field in the window and shows the panel 8 px below it, right edges aligned,
    // no taller than the room left below.
    property real panelHeight: 0
    function closePanel() { panel.close() }
    function openPanel() {
        panel.close()
        const at = root.mapToItem(null, 0, 0)
        const room = Overlay.overlay.height - at.y - root.height - 8
        const wanted = root.visibleRows * 28 + 36 + 12 + (root.visibleRows - 1) * 2
        panel.x = at.x + root.width - 220
        panel.y = at.y + root.height + 8
        panel.width = 220
        root.panelHeight = Math.max(0, Math.min(wanted, room))
        panel.height = root.panelHeight
        mark.reset()
        panel.open()
    }

    LanguageDropdownPanel {
        id: panel
        objectName: "transcribePanel"
        // The tabs and the list are made when the panel first opens, not with the chooser (a
        // screen that shows the chooser draws its first frame sooner), and then kept.
        property bool used: false
        onAboutToShow: panel.used = true

        Loader {
            id: panelContent
            anchors.fill: parent
            active: panel.used
            sourceComponent: Component { TranscribeDropdownPanelContent {} }
        }
    }
    Binding {
        target: panelContent.item
        property: "selectedTab"
        value: root.logic.selectedTab
        when: panelContent.item !== null
    }
    Binding {
        target: panelContent.item
        property: "rows"
        value: root.logic.rows
        when: panelContent.item !== null
    }
    Binding {
        target: panelContent.item
        property: "marked"
        value: mark.index
        when: panelContent.item !== null
    }
    Binding {
        target: panelContent.item
        property: "listHeight"
        value: Math.max(0, root.panelHeight - 6 - 4 - 28 - 8)
        when: panelContent.item !== null
    }
    Timer {
        id: reopen
        interval: 0
        onTriggered: root.openPanel()
    }
    Connections {
        target: panelContent.item
        ignoreUnknownSignals: true
        // Once this tap is done with the item it lies on.
        function onTabChosen(group) { root.chooseTab(group) }
        function onPicked(id) { root.pick(id) }
    }

    Component.onCompleted: logic.start(root.initialGroup, root.initialCode, root.initialLanguageType)
    Component.onDestruction: panel.close()

    // The starting language goes to the caller once the chooser's first frame is on screen.
    Connections {
        target: root.Window.window
        enabled: !root.startReported
        function onFrameSwapped() {
            root.startReported = true
            logic.reportStart()
        }
    }
}
