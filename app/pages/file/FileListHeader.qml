import QtQuick
import Tallivox

// The project table's header, 37 high: the select-all box, the name label or the selected count,
// the duration label, the time drop-down with the sort direction.
Rectangle {
    id: root
    required property FileLogic logic
    required property FileState pageState

    readonly property int count: root.pageState.selectedCount

    height: 37
    color: ThemeUtil.getColor("file_table_header_background")

    HoverHandler { onHoveredChanged: root.logic.setHeaderHover(hovered) }

    Row {
        anchors.fill: parent

        Rectangle {
            width: 36
            height: 37
            color: FileStyle.headerCell
            AssetIcon {
                objectName: "fileSelectAll"
                anchors.centerIn: parent
                width: 16
                height: 16
                readonly property bool all: root.count >= 1 && root.count === root.pageState.loadedCount
                path: !root.pageState.headerHover && root.count === 0 ? ""
                      : all ? "assets/icons/file/checkbox-y.svg"
                      : root.count >= 1 ? "assets/icons/file/checkbox-part.svg"
                      : "assets/icons/file/checkbox-hover.svg"
            }
            TapHandler { onTapped: root.logic.toggleSelectAll(!root.pageState.isSelectAll) }
        }

        Rectangle {
            width: root.width - 36 - 148 - 8 - 168 - 90
            height: 37
            color: FileStyle.headerCell
            Text {
                objectName: "fileHeaderName"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: root.count === 0
                text: AppLocalizations.columnFilename
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: ThemeUtil.getColor("auth_page_gray")
            }
            Text {
                objectName: "fileHeaderCount"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: root.count !== 0
                // One line, so the number sits on the words' baseline; only the number is styled.
                text: FileTexts.selectedPrefix + "<font color=\"" + FileStyle.blue + "\"><b>" + root.count
                      + "</b></font>" + FileTexts.selectedSuffix
                textFormat: Text.StyledText
                font.pixelSize: 14
                color: ThemeUtil.getColor("auth_page_gray")
            }
        }

        Rectangle {
            width: 148
            height: 37
            color: FileStyle.headerCell
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.columnDuration
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: ThemeUtil.getColor("auth_page_gray")
            }
        }

        Rectangle { width: 8; height: 37; color: FileStyle.headerCell }

        Rectangle {
            width: 168
            height: 37
            color: FileStyle.headerCell
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                FileTimeDropdown {
                    objectName: "fileTimeDropdown"
                    items: root.logic.getFileTimeList()
                    initialIndex: root.logic.loadSortByTime()
                    onChanged: item => root.logic.sortByTime(item.value)
                }
                Rectangle {
                    objectName: "fileSortDirection"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 28
                    radius: 4
                    color: root.pageState.sortHover ? FileStyle.sortHover : FileStyle.headerCell
                    AssetIcon {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        path: root.pageState.isDescending ? "assets/icons/file/icon_desc.png"
                                                          : "assets/icons/file/icon_asc.png"
                    }
                    HoverHandler {
                        cursorShape: Qt.PointingHandCursor
                        onHoveredChanged: root.logic.setSortHover(hovered)
                    }
                    TapHandler { onTapped: root.logic.sortType() }
                }
            }
        }

        Rectangle { width: 90; height: 37; color: FileStyle.headerCell }
    }
}
