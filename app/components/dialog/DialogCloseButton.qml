import QtQuick
import QtQuick.Templates as T
import Tallivox

// The close icon of the dialog frames: a 16 px picture in a borderless 24 px button.
T.AbstractButton {
    id: control
    objectName: "dialogCloseButton"
    implicitWidth: 24
    implicitHeight: 24
    padding: 0
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    background: null
    contentItem: Item {
        AssetIcon {
            anchors.centerIn: parent
            width: 16
            height: 16
            path: "assets/icons/common/icon_close.png"
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
