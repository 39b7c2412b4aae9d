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

    // Built once from the host's defaults; `init` does not rebuild it. The items take their texts
    // when the menu first opens: laid out at start, their Chinese texts would load a second face of
    // the CJK font (about 3 MiB) for a menu that is not shown.
    menuBar: MenuBar {
        // The title is marked exactly while its menu is shown. The bar would keep a hovered title
        // marked, and its menu armed, when the menu closes without the bar (Escape, a chosen item):
        // the title stayed marked and the next click on it only disarmed it. So the title does not
        // follow the pointer, and its mark follows the menu, also when a click on it closes the menu.
        delegate: MenuBarItem {
            id: title
            hoverEnabled: false
            highlighted: title.menu !== null && title.menu.visible
        }
        Menu {
            id: appMenu
            objectName: "applicationMenu"
            property bool textsShown: false
            title: root.appDelegate.defaultApplicationName
            onAboutToShow: appMenu.textsShown = true
            MenuItem {
                objectName: "menuAboutItem"
                text: appMenu.textsShown ? root.appDelegate.defaultMenuAbout : ""
                onTriggered: root.appDelegate.showAbout()
            }
            MenuItem {
                objectName: "menuExitItem"
                text: appMenu.textsShown ? root.appDelegate.defaultMenuExit : ""
                onTriggered: root.appDelegate.openExit()
            }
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
