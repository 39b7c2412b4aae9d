import QtQuick
import Tallivox

// The line between two sections of the settings screen: 666 px wide with room above and below.
Item {
    width: 666
    height: 65

    Rectangle {
        objectName: "divider"
        y: 32
        width: 666
        height: 1
        color: ThemeUtil.getColor("settings_page_divider")
    }
}
