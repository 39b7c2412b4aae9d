import QtQuick
import QtQuick.Controls
import TallivoxHost

ApplicationWindow {
    id: root
    // Handed over by the host when it loads the window.
    required property AppDelegate appDelegate
    // The item the application library fills with its screens.
    readonly property Item appContent: content
    visible: false
    minimumWidth: 1100
    minimumHeight: 700
    title: root.appDelegate.defaultApplicationName

    // Built once from the host's defaults; `init` does not rebuild it.
    menuBar: MenuBar {
        Menu {
            title: root.appDelegate.defaultApplicationName
            MenuItem { objectName: "menuAboutItem"; text: root.appDelegate.defaultMenuAbout; onTriggered: root.appDelegate.showAbout() }
            MenuItem { objectName: "menuExitItem"; text: root.appDelegate.defaultMenuExit; onTriggered: root.appDelegate.openExit() }
        }
    }

    onClosing: function (close) {
        close.accepted = false
        root.appDelegate.windowShouldClose()
    }

    Item {
        id: content
        anchors.fill: parent
    }
}
