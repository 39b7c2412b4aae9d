import QtQuick
import Tallivox

// One button of a recording screen's exit dialog, 32 px high (the dialog's action row keeps them
// 8 px apart); it closes the dialog with its choice (the screen passes `chosen` to the dialog).
Item {
    id: slot
    property int choice
    property bool primary: false
    property string text
    width: button.width
    height: 32
    VelmoraElevatedButton {
        id: button
        objectName: "exitChoice" + slot.choice
        height: 32
        text: slot.text
        type: slot.primary ? VelmoraElevatedButtonType.Primary : VelmoraElevatedButtonType.Info
        tapAction: () => slot.chosen(slot.choice)
    }
    signal chosen(int choice)
}
