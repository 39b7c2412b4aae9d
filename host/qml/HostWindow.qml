import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: root
    visible: false
    minimumWidth: 1100
    minimumHeight: 700
    title: appDelegate.defaultApplicationName

    // Built once from the host's defaults; `init` does not rebuild it.
    menuBar: MenuBar {
        Menu {
            title: appDelegate.defaultApplicationName
            MenuItem { objectName: "menuAboutItem"; text: appDelegate.defaultMenuAbout; onTriggered: appDelegate.showAbout() }
            MenuItem { objectName: "menuExitItem"; text: appDelegate.defaultMenuExit; onTriggered: appDelegate.openExit() }
        }
    }

    onClosing: function (close) {
        close.accepted = false
        appDelegate.windowShouldClose()
    }

    Item {
        objectName: "appContent"
        anchors.fill: parent
    }
}
