import QtQuick
import QtQuick.Layouts
import Tallivox

// The navigation rail: application icon, Record, Files and Settings at the top, the connected
// recorder at the bottom. When locked it takes no taps, hover or keys.
Rectangle {
    id: root
    property string currentRoute
    property bool locked: false
    // The device entry, for the popup to find its position.
    readonly property Item deviceEntry: device
    signal deviceTapped()

    implicitWidth: 72
    color: ThemeUtil.primaryColor
    enabled: !root.locked

    // Dims the rail on a locked route.
    Rectangle {
        objectName: "railDim"
        anchors.fill: parent
        z: 1
        visible: root.locked
        color: AppFrame.dimColor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.preferredHeight: 72 }
        AssetIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            path: "assets/images/icon.png"
        }
        Item { Layout.preferredHeight: 32 }
        NavEntry {
            Layout.alignment: Qt.AlignHCenter
            entry: RailEntry.Record
            icon: "assets/icons/navigation/home.svg"
            tooltip: AppLocalizations.navRecord
            selected: AppFrame.selectedEntry(root.currentRoute) === RailEntry.Record
            onTapped: AppFrame.openEntry(RailEntry.Record)
        }
        Item { Layout.preferredHeight: 16 }
        NavEntry {
            Layout.alignment: Qt.AlignHCenter
            entry: RailEntry.Files
            icon: "assets/icons/navigation/file.svg"
            tooltip: AppLocalizations.navFiles
            selected: AppFrame.selectedEntry(root.currentRoute) === RailEntry.Files
            onTapped: AppFrame.openEntry(RailEntry.Files)
        }
        Item { Layout.preferredHeight: 16 }
        NavEntry {
            Layout.alignment: Qt.AlignHCenter
            entry: RailEntry.Settings
            icon: "assets/icons/navigation/settings.svg"
            tooltip: AppLocalizations.menuSettings
            selected: AppFrame.selectedEntry(root.currentRoute) === RailEntry.Settings
            onTapped: AppFrame.openEntry(RailEntry.Settings)
        }
        Item { Layout.fillHeight: true }
        NavEntry {
            id: device
            Layout.alignment: Qt.AlignHCenter
            entry: RailEntry.Device
            icon: "assets/icons/navigation/device.svg"
            tooltip: AppLocalizations.navDevice
            selected: false
            onTapped: root.deviceTapped()
        }
    }
}
