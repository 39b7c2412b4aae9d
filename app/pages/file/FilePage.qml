pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tallivox

// The /file screen: filter buttons, the count and the search box; the table of projects with its
// header, paging as it scrolls; the selection bar; the rows' dialogs. Everything it shows comes
// from the shared list controller and its state.
Rectangle {
    id: page
    objectName: "filePage"
    required property FileLogic logic
    required property FileState pageState

    radius: 12
    color: ThemeUtil.getColor("file_background")

    Item {
        id: content
        anchors.fill: parent
        anchors.margins: 24

        Item {
            id: titleRow
            width: parent.width
            height: 32

            Row {
                spacing: 8
                Repeater {
                    model: [
                        { value: "all", label: AppLocalizations.filterAll },
                        { value: "transcribe", label: AppLocalizations.transcribeFile },
                        { value: "translation", label: AppLocalizations.translationFile }
                    ]
                    delegate: FileFilterButton {
                        required property var modelData
                        objectName: "filter_" + modelData.value
                        text: modelData.label
                        checked: page.pageState.currentFilterButton === modelData.value
                        onPressed: page.logic.updateButtonFilter(modelData.value)
                    }
                }
            }

            Row {
                anchors.right: parent.right
                spacing: 16
                Text {
                    objectName: "fileCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLocalizations.fileTotal(page.pageState.totalCount)
                    textFormat: Text.PlainText
                    color: ThemeUtil.getColor("file_header_tip_total_front")
                    font.pixelSize: 14
                }
                FileSearchBox {
                    logic: page.logic
                    pageState: page.pageState
                }
            }
        }

        FileListHeader {
            id: header
            y: titleRow.height + 24
            width: parent.width
            logic: page.logic
            pageState: page.pageState
        }

        Item {
            id: body
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width

            Column {
                objectName: "fileEmpty"
                visible: page.pageState.totalCount === 0
                anchors.centerIn: parent
                spacing: 12
                AssetIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 80
                    height: 80
                    path: "assets/icons/file/icon_file_list_empty.png"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: FileTexts.noData
                    textFormat: Text.PlainText
                    color: FileStyle.hintText
                    font.pixelSize: 14
                }
            }

            FileProjectList {
                id: list
                pageState: page.pageState
                objectName: "fileList"
                anchors.fill: parent
                visible: page.pageState.totalCount !== 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: page.pageState.projectList
                // Rows leaving the view are kept and filled with the next rows' values rather than
                // built anew, so scrolling creates no items once the view is full.
                reuseItems: true
                // The next page is asked for while a screen of rows is still below the view, so it
                // has arrived before the view reaches the end.
                function checkMore() {
                    if (visible && contentY + 2 * height >= contentHeight) page.logic.loadMore()
                }
                onContentYChanged: checkMore()
                onContentHeightChanged: checkMore()
                onHeightChanged: checkMore()
                onVisibleChanged: checkMore()

                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                delegate: FileListRow {
                    width: list.width
                    logic: page.logic
                    pageState: page.pageState
                }
            }
        }
    }

    FileSelectionBar {
        id: bar
        anchors.bottom: parent.bottom
        width: parent.width
        logic: page.logic
        pageState: page.pageState
        opacity: page.pageState.hasSelection ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    FileDialogs {
        id: dialogs
        logic: page.logic
    }

    Connections {
        target: page.logic
        function onDialogRequested(kind: int, title: string, projectId: var, name: string) {
            dialogs.open(kind, title, projectId, name)
        }
    }

    // The list is loaded afresh once the page has been drawn.
    Timer {
        running: true
        interval: 0
        onTriggered: page.logic.reload()
    }
}
