pragma ComponentBehavior: Bound

import QtQuick
import Tallivox

// The selection bar's download for one project: an 88 x 24 outlined box that opens, at its left
// edge, the menu of the kinds the project can be exported as. Like every pop-up menu it is worked
// with the pointer only: the box is no Tab stop and neither it nor the menu takes keys.
CustomPopupMenu {
    id: root
    required property FileLogic logic
    required property bool audioOnly
    readonly property var kinds: FileTexts.exportKinds(root.audioOnly)

    objectName: "barDownloadMenu"
    itemCount: root.kinds.length
    alignLeft: true
    enabled: root.logic.canExport
    opacity: enabled ? 1 : 0.4
    onMenuClosed: root.logic.menuClosed()

    // The box itself takes no tap (the menu's anchor area does). Its colours are those of an
    // outlined kit button.
    Rectangle {
        id: box
        objectName: "barDownloadOne"
        readonly property bool hoverLook: boxHover.hovered && root.enabled

        function themeColor(part: string): color {
            return ThemeUtil.getColor(ThemeUtil.buttonColorKey("info", box.hoverLook, true, part))
        }

        width: 88
        height: 24
        radius: 3
        color: box.themeColor("background")
        border.width: 1
        border.color: box.themeColor("border")

        Text {
            anchors.centerIn: parent
            text: FileTexts.download
            textFormat: Text.PlainText
            font: KitStyle.buttonFont
            color: box.themeColor("text")
        }
        HoverHandler {
            id: boxHover
            cursorShape: Qt.PointingHandCursor
        }
    }

    menuContent: Component {
        FileDownloadRows {
            kinds: root.kinds
            onPicked: kind => root.logic.exportSelection(kind)
        }
    }
}
