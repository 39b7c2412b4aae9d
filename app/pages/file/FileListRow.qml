pragma ComponentBehavior: Bound

import QtQuick
import Tallivox

// One project of the table, 78 high: the selection box, the scene icon with the name (keyword
// marked), the transfer state and the summary, the duration and size, the time, and the more menu.
// A tap outside the box and the menu opens the project.
Rectangle {
    id: row
    required property FileLogic logic
    required property FileState pageState
    required property int index
    required property var projectId
    required property string nameStyled
    required property string summary
    required property string scene
    required property int transferProgress
    required property var transferPercent
    required property string speedText
    required property string durationSize
    required property string timeText
    required property bool selected
    required property bool audioOnly

    readonly property bool hovered: row.pageState.hoveredProjectId === row.projectId
    readonly property bool menuShown: row.pageState.menuOpen && row.pageState.menuProjectId === row.projectId

    // A row that scrolls out is kept for reuse: it gives up its name (no one finds it as a row
    // meanwhile) and a menu it opened closes with it.
    property bool pooled: false
    ListView.onPooled: {
        row.pooled = true
        menu.hideMenu()
    }
    ListView.onReused: row.pooled = false

    objectName: row.pooled ? "" : "fileRow_" + row.index
    height: 78
    color: row.selected ? FileStyle.selectedRow : row.hovered ? FileStyle.hoverRow
                                                              : ThemeUtil.getColor("file_table_row_background")

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        onHoveredChanged: row.logic.tableRowOnHover(row.projectId, hovered)
    }

    MouseArea {
        anchors.fill: parent
        onClicked: mouse => {
            if (mouse.x < 36) row.logic.toggleProjectSelection(row.projectId, !row.selected)
            else if (mouse.x < row.width - 108) row.logic.tableRowOnClick(row.projectId)
        }
    }

    Row {
        anchors.fill: parent

        Item {
            width: 36
            height: 78
            AssetIcon {
                objectName: "rowCheck"
                anchors.centerIn: parent
                width: 16
                height: 16
                opacity: row.selected || row.hovered ? 1 : 0
                path: row.selected ? "assets/icons/file/checkbox-y.svg" : "assets/icons/file/checkbox-hover.svg"
            }
        }

        Item {
            id: nameCell
            width: row.width - 36 - 148 - 8 - 150 - 108
            height: 78
            AssetIcon {
                id: sceneIcon
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                path: row.scene === "transcribe" ? "assets/icons/file/transcribe.svg"
                                                  : "assets/icons/file/translation.svg"
            }
            Column {
                x: sceneIcon.width + 12
                width: nameCell.width - x - 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Row {
                    id: firstLine
                    width: parent.width
                    spacing: 4
                    Text {
                        objectName: "rowName"
                        width: Math.min(implicitWidth, firstLine.width - state.width - 4)
                        text: row.nameStyled
                        textFormat: Text.StyledText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: FileStyle.nameText
                    }
                    Row {
                        id: state
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        AssetIcon {
                            objectName: "rowTransferIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.transferProgress !== 0
                            width: 16
                            height: 16
                            path: row.transferProgress === 0 ? ""
                                  : row.transferProgress === 2 ? "assets/icons/file/icon_transferred.png"
                                  : row.transferProgress === -1 ? "assets/icons/file/icon_transfer_error.png"
                                  : "assets/icons/file/icon_transferring.png"
                        }
                        Text {
                            objectName: "rowProgress"
                            visible: row.transferProgress === 1
                            text: FileTexts.progressPrefix + row.transferPercent + "%  " + FileTexts.speedPrefix
                                  + row.speedText
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: FileStyle.secondaryText
                        }
                    }
                }
                Text {
                    objectName: "rowSummary"
                    width: parent.width
                    text: row.summary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: FileStyle.secondaryText
                }
            }
        }

        Text {
            width: 148
            height: 78
            verticalAlignment: Text.AlignVCenter
            text: row.durationSize
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: FileStyle.secondaryText
        }

        Item { width: 8; height: 78 }

        Text {
            objectName: "rowTime"
            width: 150
            height: 78
            verticalAlignment: Text.AlignVCenter
            text: row.timeText
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: FileStyle.secondaryText
        }

        Item {
            width: 108
            height: 78
            HoverHandler { onHoveredChanged: row.logic.setMoreHover(hovered) }
            CustomPopupMenu {
                id: menu
                objectName: "rowMore"
                anchors.centerIn: parent
                itemCount: 4
                alignLeft: false
                onIsOpenChanged: if (menu.isOpen) row.logic.menuOpened(row.projectId)
                onMenuClosed: row.logic.menuClosed()
                AssetIcon {
                    width: 28
                    height: 28
                    path: row.menuShown ? "assets/icons/file/more_open.svg"
                          : row.pageState.moreHover && row.hovered ? "assets/icons/file/more_hover.svg"
                          : "assets/icons/file/more.svg"
                }
                menuContent: Component {
                    FileRowMenu {
                        logic: row.logic
                        projectId: row.projectId
                        audioOnly: row.audioOnly
                    }
                }
            }
        }
    }
}
