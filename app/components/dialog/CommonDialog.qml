import QtQuick
import Tallivox

// The general notice or question: icon, title, message and a row of action buttons built from
// descriptions {text, onPressed (optional function), isPrimary}. An action closes the dialog
// (closeRequested), then runs its onPressed; the close icon emits close, then closeRequested.
// Only the first button used acts.
Rectangle {
    id: root
    property string title
    property string message
    property int iconType: DialogIconType.Info
    property var actions: []
    property int actionAlign: DialogActionAlign.Right
    property bool acted: false

    signal close()
    signal closeRequested(var result)

    readonly property bool hasIcon: iconType !== DialogIconType.None

    function buttonType(action) {
        if (!action.isPrimary) return VelmoraElevatedButtonType.Info
        return hasIcon ? VelmoraElevatedButtonType.Primary : VelmoraElevatedButtonType.Danger
    }

    function activate(index) {
        if (acted) return
        acted = true
        closeRequested(undefined)
        const action = actions[index]
        if (action && typeof action.onPressed === "function") action.onPressed()
    }

    function closeByIcon() {
        if (acted) return
        acted = true
        close()
        closeRequested(undefined)
    }

    implicitWidth: 408
    implicitHeight: column.implicitHeight + 28 + 32
    width: implicitWidth
    height: implicitHeight
    radius: 9
    color: ThemeUtil.getColor("white")

    Column {
        id: column
        x: 32
        y: 28
        width: root.width - 64

        Row {
            id: heading
            width: parent.width
            spacing: 0
            DialogIcon {
                iconType: root.iconType
                anchors.verticalCenter: parent.verticalCenter
            }
            Item { width: root.hasIcon ? 8 : 0; height: 1 }
            Text {
                objectName: "dialogTitle"
                width: heading.width - (root.hasIcon ? 32 : 0) - 24
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: KitStyle.textColor
                font: KitStyle.titleFont
            }
        }

        Item { width: 1; height: 16 }

        Text {
            objectName: "dialogMessage"
            width: parent.width
            leftPadding: root.hasIcon ? 32 : 0
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeUtil.getColor("auth_page_gray")
            font: KitStyle.bodyFont
        }

        Item { width: 1; height: 24 }

        Item {
            width: parent.width
            height: actionRow.height
            Row {
                id: actionRow
                anchors.right: parent.right
                Repeater {
                    // What each button needs, so the buttons need nothing from outside their entry.
                    model: root.actions.map(a => ({ text: a.text, type: root.buttonType(a) }))
                    delegate: Item {
                        id: slot
                        required property var modelData
                        required property int index
                        width: button.width + 8
                        height: button.height
                        VelmoraElevatedButton {
                            id: button
                            objectName: "dialogAction" + slot.index
                            x: 4
                            text: slot.modelData.text
                            type: slot.modelData.type
                            tapAction: () => root.activate(slot.index)
                        }
                    }
                }
            }
        }
    }

    DialogCloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.closeByIcon()
    }
}
