import QtQuick
import QtQuick.Controls
import Tallivox

// The translation target chooser: a closed field `width` wide and, when tapped, a panel with the
// translation languages (without the source entries), aligned with the field's right edge when
// `alignRight`. `changed(language)` reports the starting language once after the first frame and
// then every picked row.
Item {
    id: root
    property string initialCode
    property bool alignRight: true
    property bool startReported: false
    readonly property alias logic: logic
    readonly property alias panelOpen: panel.opened

    signal changed(var language)

    implicitWidth: 90
    implicitHeight: 32

    TranslationDropdownLogic {
        id: logic
        onChanged: language => root.changed(language)
    }

    LanguageRowMark {
        id: mark
        rows: logic.rows
    }

    LanguageDropdownField {
        objectName: "translationField"
        anchors.fill: parent
        label: logic.currentLabel
        open: panel.opened
        onToggled: panel.opened ? panel.close() : root.openPanel()
        onMarkMoved: step => mark.move(step)
        onMarkedTaken: root.pick(mark.markedId())
    }

    function pick(id) {
        root.closePanel()
        if (id >= 0) root.logic.choose(id)
    }

    function closePanel() { panel.close() }
    function openPanel() {
        panel.close()
        const at = root.mapToItem(null, 0, 0)
        const rows = logic.rows.length
        panel.x = root.alignRight ? at.x + root.width - 220 : at.x
        panel.y = at.y + 38
        panel.width = 220
        panel.height = Math.max(0, Math.min(rows * 28 + 12, Overlay.overlay.height - at.y - 38))
        mark.reset()
        panel.open()
    }

    LanguageDropdownPanel {
        id: panel
        objectName: "translationPanel"
        borderWidth: 0.5
        // The list is made when the panel first opens, not with the chooser, and then kept.
        property bool used: false
        onAboutToShow: panel.used = true

        Loader {
            id: panelContent
            anchors.fill: parent
            active: panel.used
            sourceComponent: Component { LanguageDropdownRows {} }
        }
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
    Connections {
        target: panelContent.item
        ignoreUnknownSignals: true
        function onPicked(id) { root.pick(id) }
    }

    Component.onCompleted: logic.start(root.initialCode)
    Component.onDestruction: panel.close()

    Connections {
        target: root.Window.window
        enabled: !root.startReported
        function onFrameSwapped() {
            root.startReported = true
            logic.reportStart()
        }
    }
}
