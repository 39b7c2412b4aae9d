import QtQuick
import Tallivox

// The project list's search box: the icon, the keyword field and, while there is a keyword, the
// clear icon. Every edit (text, caret or selection) restarts the search's wait.
Rectangle {
    id: root
    required property FileLogic logic
    required property FileState pageState

    width: 240
    height: 32
    radius: 3
    color: FileStyle.white
    border.width: 1
    border.color: field.activeFocus ? FileStyle.fieldFocus : FileStyle.searchBorder

    AssetIcon {
        id: icon
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        path: "assets/icons/file/search.svg"
    }

    TextInput {
        id: field
        objectName: "fileSearchField"
        anchors.left: icon.right
        anchors.leftMargin: 6
        anchors.right: clear.left
        anchors.verticalCenter: parent.verticalCenter
        height: 18
        clip: true
        font.pixelSize: 14
        color: FileStyle.nameText
        selectByMouse: true
        verticalAlignment: TextInput.AlignVCenter
        onTextEdited: root.logic.inputOnTextChanged(text)
        onCursorPositionChanged: root.logic.inputOnEdited()
        onSelectedTextChanged: root.logic.inputOnEdited()
        Keys.onEscapePressed: if (text !== "") root.logic.inputOnClear()

        Text {
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: field.text === ""
            text: AppLocalizations.filenameHint
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: FileStyle.hintText
        }
    }

    Item {
        id: clear
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 16
        AssetIcon {
            objectName: "fileSearchClear"
            visible: root.pageState.searchKey !== ""
            anchors.centerIn: parent
            width: 16
            height: 16
            path: "assets/icons/file/close.svg"
            TapHandler { onTapped: root.logic.inputOnClear() }
        }
    }

    Connections {
        target: root.logic
        function onSearchFieldCleared() { field.clear() }
    }
}
