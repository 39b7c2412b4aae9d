import QtQuick
import Tallivox

// One button of a recording screen's exit dialog: 32 px high, 8 px from the next; it closes the
// dialog with its choice (the screen passes `chosen` to the dialog).
Item {
    id: slot
    property int choice
    property bool primary: false
    property string text
    width: button.width + 8
    height: 32
    VelmoraElevatedButton {
        id: button
        objectName: "exitChoice" + slot.choice
        x: 8
        height: 32
        text: slot.text
        type: slot.primary ? VelmoraElevatedButtonType.Primary : VelmoraElevatedButtonType.Info
        tapAction: () => slot.chosen(slot.choice)
    }
    signal chosen(int choice)
}
