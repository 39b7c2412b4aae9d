import QtQuick
import Tallivox

// The layer of the font-size popup: a transparent area over the window that closes it on a tap,
// and the panel 260 px left of and 36 px below the target's top-left corner.
Item {
    id: root
    // The icon the panel follows; null once it is gone, which hides the panel.
    property Item target: null
    // The mode shown as selected, as it was when the popup opened.
    property int currentMode: FontSizeMode.Small
    property var selectAction: null

    // A mode was chosen, the close icon or the area outside the panel was tapped.
    signal closeRequested()

    anchors.fill: parent

    readonly property point targetCorner: {
        void root.width
        void root.height
        return root.target ? root.target.mapToItem(root, 0, 0) : Qt.point(0, 0)
    }

    function choose(mode: int) {
        const action = root.selectAction
        if (typeof action === "function") action(mode)
        root.closeRequested()
    }

    MouseArea {
        objectName: "fontSizeOutside"
        anchors.fill: parent
        onClicked: root.closeRequested()
    }

    Item {
        id: panelBox
        x: root.targetCorner.x - 260
        y: root.targetCorner.y + 36
        width: 283
        height: 116
        visible: root.target !== null && root.target.visible

        SoftShadow {
            anchors.fill: panel
            radius: panel.radius
        }

        Rectangle {
            id: panel
            objectName: "fontSizePanel"
            anchors.fill: parent
            radius: 6
            color: ThemeUtil.getColor("white")
            border.width: 0.5
            border.color: KitStyle.panelBorder

            // Taps on the panel stay here and never reach the closing area.
            MouseArea {
                anchors.fill: parent
            }

            Text {
                id: title
                objectName: "fontSizeTitle"
                x: 24
                y: 20
                text: FontSizeModeUtil.title
                textFormat: Text.PlainText
                font: KitStyle.headingFont
                color: KitStyle.plainText
            }

            Rectangle {
                objectName: "fontSizeBar"
                x: 24
                y: title.y + title.height + 16
                width: 234
                height: 32
                radius: 3
                color: KitStyle.segmentBackground

                Row {
                    x: 2
                    y: 2
                    spacing: 4
                    Repeater {
                        // Each button carries its layer, so the buttons need nothing from outside.
                        model: [{ mode: FontSizeMode.Small, layer: root }, { mode: FontSizeMode.Medium, layer: root },
                                { mode: FontSizeMode.Large, layer: root }]
                        delegate: Rectangle {
                            id: button
                            required property var modelData
                            readonly property int mode: button.modelData.mode
                            readonly property bool selected: button.mode === button.modelData.layer.currentMode
                            objectName: "fontSizeButton_" + button.mode
                            width: 74
                            height: 28
                            radius: 2
                            color: button.selected ? ThemeUtil.getColor("white") : KitStyle.transparent

                            Text {
                                objectName: "fontSizeButtonLabel"
                                anchors.centerIn: parent
                                text: FontSizeModeUtil.label(button.mode)
                                textFormat: Text.PlainText
                                font: KitStyle.bodyFont
                                color: button.selected ? KitStyle.plainText : KitStyle.segmentText
                            }
                            HoverHandler {
                                cursorShape: Qt.PointingHandCursor
                            }
                            TapHandler {
                                onTapped: button.modelData.layer.choose(button.mode)
                            }
                        }
                    }
                }
            }

            // 10 px above and right of the content area's top-right corner.
            DialogCloseButton {
                objectName: "fontSizeClose"
                x: panel.width - 24 + 10 - width
                y: 20 - 10
                onClicked: root.closeRequested()
            }
        }
    }
}
