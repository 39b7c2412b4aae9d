import QtQuick
import Tallivox

// A category chip (feedback dialog): 80 px wide, centred 12 px label, coloured by theme keys; the
// selected look wins over the hovered one.
Rectangle {
    id: root
    property string text
    property bool selected: false
    readonly property alias hovered: hover.hovered

    signal tap()

    implicitWidth: 80
    implicitHeight: 32
    radius: 4
    color: ThemeUtil.getColor(root.selected ? "feedback_dialog_item_select_bg"
                              : root.hovered ? "feedback_dialog_item_hover_bg" : "feedback_dialog_item_unselect_bg")
    border.width: 1
    border.color: root.selected ? ThemeUtil.getColor("feedback_dialog_item_select_border") : KitStyle.transparent

    Text {
        objectName: "chipLabel"
        anchors.centerIn: parent
        width: root.width - 8
        horizontalAlignment: Text.AlignHCenter
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 12
        color: ThemeUtil.getColor(root.selected ? "feedback_dialog_item_select_text_color" : "feedback_dialog_item_text_color")
    }

    HoverHandler { id: hover }
    TapHandler {
        onTapped: root.tap()
    }
}
