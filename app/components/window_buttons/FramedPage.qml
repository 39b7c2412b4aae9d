import QtQuick
import QtQuick.Layouts
import Tallivox

// The common window frame around the route's page: the top strip, the rail and the rounded
// content panel. Sign-in routes get the strip only. On a locked route the rail, the strip and
// the panel's margins are dimmed and the rail takes nothing.
Rectangle {
    id: root
    property string route
    default property alias content: panel.data
    readonly property bool signIn: AppFrame.isSignInRoute(root.route)
    readonly property bool locked: AppFrame.isLockedRoute(root.route)

    color: root.signIn ? ThemeUtil.scaffoldBackgroundColor : ThemeUtil.primaryColor

    // The device entry: nothing without a recorder; else the popup beside the entry (left of it
    // when the window leaves too little room to its right), with its switch link.
    function showDevicePopup(entry: Item) {
        if (presence.count === 0) return
        const at = entry.mapToItem(null, 0, 0)
        const position = popupLogic.railPosition(at.x, entry.width, root.width)
        devicePopups.showPopup(Qt.rect(at.x, at.y - 20, entry.width, entry.height), position, true)
    }

    DevicePresence { id: presence }
    DeviceViewLogic { id: popupLogic }
    DevicePopups {
        id: devicePopups
        switchLogTag: "DeviceView"
    }

    // The dimming where it shows: the top strip, the panel's right and bottom margins and behind
    // the panel's rounded corners (the rail dims itself). A layer under the whole panel would be
    // hidden by it and still be drawn again with every frame of the page.
    Item {
        id: dim
        objectName: "frameDim"
        anchors.fill: parent
        visible: root.locked
        readonly property real panelLeft: row.x + panelBox.x
        readonly property real panelTop: row.y + panelBox.y
        readonly property real panelRight: dim.panelLeft + panelBox.width
        readonly property real panelBottom: dim.panelTop + panelBox.height

        Rectangle {
            width: dim.width
            height: dim.panelTop
            color: AppFrame.dimColor
        }
        Rectangle {
            x: dim.panelRight
            y: dim.panelTop
            width: dim.width - dim.panelRight
            height: dim.height - dim.panelTop
            color: AppFrame.dimColor
        }
        Rectangle {
            x: dim.panelLeft
            y: dim.panelBottom
            width: dim.panelRight - dim.panelLeft
            height: dim.height - dim.panelBottom
            color: AppFrame.dimColor
        }
        Repeater {
            id: corners
            readonly property real size: panelBox.radius
            model: [Qt.rect(dim.panelLeft, dim.panelTop, corners.size, corners.size),
                    Qt.rect(dim.panelRight - corners.size, dim.panelTop, corners.size, corners.size),
                    Qt.rect(dim.panelLeft, dim.panelBottom - corners.size, corners.size, corners.size),
                    Qt.rect(dim.panelRight - corners.size, dim.panelBottom - corners.size, corners.size, corners.size)]
            Rectangle {
                id: corner
                required property rect modelData
                x: corner.modelData.x
                y: corner.modelData.y
                width: corner.modelData.width
                height: corner.modelData.height
                color: AppFrame.dimColor
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        WindowsBar {
            objectName: "windowsBar"
            Layout.fillWidth: true
            // Zero is a height here, not "no preference".
            Layout.preferredHeight: implicitHeight
            signIn: root.signIn
        }

        RowLayout {
            id: row
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // Made when a route with the rail first shows: the sign-in routes, where the program
            // usually starts, never build its icons and tooltips.
            Loader {
                id: rail
                objectName: "rail"
                Layout.fillHeight: true
                visible: !root.signIn
                active: !root.signIn || rail.status === Loader.Ready
                sourceComponent: LeftButtonGroup {}
                onLoaded: {
                    const group = rail.item as LeftButtonGroup
                    group.currentRoute = Qt.binding(() => root.route)
                    group.locked = Qt.binding(() => root.locked)
                    group.deviceTapped.connect(() => root.showDevicePopup(group.deviceEntry))
                }
            }

            Rectangle {
                id: panelBox
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.rightMargin: root.signIn ? 0 : 8
                Layout.bottomMargin: root.signIn ? 0 : 8
                radius: root.signIn ? 0 : 12
                color: root.signIn ? ThemeUtil.scaffoldBackgroundColor : ThemeUtil.primaryColor
                clip: true

                Item {
                    id: panel
                    objectName: "framePanel"
                    anchors.fill: parent
                }
            }
        }
    }
}
