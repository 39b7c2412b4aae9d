import QtQuick
import Tallivox

// A bare text input whose edits, typed or pasted, keep only what it accepts: with `digitsOnly`
// the digits 0-9, and at most `maxLength` characters (0: no cap). A paste is filtered, not
// refused. `hintText` shows while it is empty.
TextInput {
    id: input
    property bool digitsOnly: false
    property int maxLength: 0
    property string hintText

    // After the filter has run: every change the owner should see.
    signal edited()

    // The Tab key walks the inputs in their order on the screen.
    activeFocusOnTab: true
    clip: true
    font.family: KitStyle.bodyFont.family
    font.pixelSize: 14
    color: KitStyle.textColor
    selectByMouse: true
    inputMethodHints: input.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone

    onTextChanged: {
        const kept = HoverInputRules.accepted(input.text, input.digitsOnly, input.maxLength)
        if (kept !== input.text) {
            const caret = HoverInputRules.acceptedCursor(input.text, input.cursorPosition,
                                                         input.digitsOnly, input.maxLength)
            input.text = kept
            input.cursorPosition = caret
            return
        }
        input.edited()
    }

    Text {
        objectName: "hint"
        anchors.fill: parent
        verticalAlignment: Text.AlignVCenter
        visible: input.text.length === 0
        text: input.hintText
        textFormat: Text.PlainText
        font: input.font
        color: ThemeUtil.getColor("auth_page_hint")
    }
}
