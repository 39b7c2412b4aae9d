import QtQuick
import Tallivox

// The confirmation frame: glyph, title, content and an action row that the caller builds
// (their buttons close the dialog themselves). The close icon closes with false
// (closeRequested(false)), then emits close.
Rectangle {
    id: root
    property int type: ConfirmDialogType.Info
    property string title
    property string content
    property bool showIcon: true
    property alias actions: actionRow.children
    property bool acted: false

    signal close()
    signal closeRequested(var result)

    function closeByIcon() {
        if (acted) return
        acted = true
        closeRequested(false)
        close()
    }

    implicitWidth: 450
    implicitHeight: column.implicitHeight + 28 + 32
    width: implicitWidth
    height: implicitHeight
    radius: 9
    color: ThemeUtil.getColor("white")
    border.width: 0.5
    border.color: ThemeUtil.getColor("auth_page_input_border")

    Column {
        id: column
        x: 32
        y: 28
        width: root.width - 64

        Item {
            id: heading
            width: parent.width
            height: Math.max(titleText.implicitHeight, glyph.visible ? glyph.height : 0)

            ConfirmDialogGlyph {
                id: glyph
                visible: root.showIcon
                type: root.type
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: titleText
                objectName: "confirmTitle"
                x: root.showIcon ? glyph.width + 8 : 0
                width: heading.width - x - 24
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: ThemeUtil.getColor("auth_page_black")
                lineHeightMode: Text.FixedHeight
                lineHeight: 24
                font: KitStyle.headingFont
            }
            DialogCloseButton {
                // its corner 12 px above and beyond the heading row's
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: -12
                anchors.rightMargin: -12
                onClicked: root.closeByIcon()
            }
        }

        Item { width: 1; height: 16 }

        Text {
            objectName: "confirmContent"
            width: parent.width
            text: root.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ThemeUtil.getColor("auth_page_gray")
            lineHeightMode: Text.FixedHeight
            lineHeight: 22
            font: KitStyle.bodyFont
        }

        Item { width: 1; height: 24 }

        Item {
            width: parent.width
            height: actionRow.height
            Row {
                id: actionRow
                anchors.right: parent.right
                spacing: 8
            }
        }
    }
}
