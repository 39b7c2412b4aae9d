import QtQuick
import QtQuick.Controls
import Tallivox

// The feedback dialog's content: the type chips, the feedback text (five lines, scrolling under
// a thin bar), the contact and the buttons. Its form checks and submits; an accepted submit
// closes the dialog from C++. Reports "取消" and the close icon as a DialogAnswer.
Rectangle {
    id: root
    objectName: "feedbackDialog"
    property FeedbackDialogLogic form
    signal answered(int answer)  // a DialogAnswer: Cancel or Close

    implicitWidth: 408
    implicitHeight: column.implicitHeight + 24 + 24
    width: implicitWidth
    height: implicitHeight
    radius: 8
    color: ThemeUtil.getColor("white")

    function selectType(index: int) {
        if (root.form) root.form.selectType(index)
    }

    function submit() {
        if (root.form) root.form.submit(content.text, contact.text)
    }

    Column {
        id: column
        x: 32
        y: 24
        width: root.width - 64
        spacing: 0

        Text {
            objectName: "feedbackTitle"
            text: SettingsTexts.feedbackLink
            textFormat: Text.PlainText
            font.family: ThemeUtil.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: ThemeUtil.getColor("feedback_dialog_title_text")
        }

        Item { width: 1; height: 20 }
        FeedbackLabel { text: SettingsTexts.typeLabel }
        Item { width: 1; height: 8 }

        Row {
            spacing: 8
            Repeater {
                model: root.form ? root.form.types : []
                onItemAdded: (index, item) => item.chosen.connect(root.selectType)
                delegate: SelectableHoverItem {
                    id: chip
                    required property var modelData
                    required property int index
                    signal chosen(int index)
                    objectName: "feedbackType" + chip.index
                    text: chip.modelData.label
                    selected: chip.modelData.selected
                    onTap: chip.chosen(chip.index)
                }
            }
        }

        Item { width: 1; height: 16 }
        FeedbackLabel { text: SettingsTexts.contentLabel }
        Item { width: 1; height: 8 }

        FeedbackField {
            objectName: "contentField"
            width: column.width
            // Five lines of 14 px text with the field's padding.
            height: 5 * 20 + 16
            focused: content.activeFocus

            ScrollView {
                id: contentScroll
                anchors.fill: parent
                anchors.margins: 1
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical: ScrollBar {
                    parent: contentScroll
                    x: contentScroll.width - width - 2
                    y: 2
                    height: contentScroll.height - 4
                    policy: content.implicitHeight > contentScroll.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    contentItem: Rectangle {
                        implicitWidth: 4
                        radius: 2
                        color: SettingsStyle.scrollThumb
                    }
                    background: null
                }

                TextArea {
                    id: content
                    objectName: "contentInput"
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.family: ThemeUtil.fontFamily
                    font.pixelSize: 14
                    color: KitStyle.textColor
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 8
                    bottomPadding: 8
                    selectByMouse: true
                    background: null
                    // Tab is a character of the text; Ctrl+Tab goes on to the contact field and
                    // Shift+Tab back, as in a desktop text editor.
                    Keys.onTabPressed: event => {
                        if (event.modifiers & Qt.ControlModifier) {
                            contact.forceActiveFocus(Qt.TabFocusReason)
                            return
                        }
                        content.remove(content.selectionStart, content.selectionEnd)
                        content.insert(content.cursorPosition, "\t")
                    }

                    // The hint wraps rather than being cut.
                    Text {
                        objectName: "contentHint"
                        x: content.leftPadding
                        y: content.topPadding
                        width: content.width - content.leftPadding - content.rightPadding
                        visible: content.length === 0
                        text: SettingsTexts.contentHint
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: content.font
                        color: ThemeUtil.getColor("auth_page_hint")
                    }
                    // Typed or pasted, the text keeps at most the form's number of characters.
                    onTextChanged: {
                        if (!root.form) return
                        const kept = root.form.clamp(content.text, root.form.maxContentLength)
                        if (kept !== content.text) {
                            const caret = Math.min(content.cursorPosition, kept.length)
                            content.text = kept
                            content.cursorPosition = caret
                        }
                    }
                }
            }
        }

        Item { width: 1; height: 16 }
        FeedbackLabel { text: SettingsTexts.contactLabel }
        Item { width: 1; height: 8 }

        FeedbackField {
            objectName: "contactField"
            width: column.width
            height: 36
            focused: contact.activeFocus

            FilteredTextInput {
                id: contact
                objectName: "contactInput"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                verticalAlignment: TextInput.AlignVCenter
                maxLength: root.form ? root.form.maxContactLength : 0
                hintText: SettingsTexts.contactHint
                onAccepted: root.submit()
            }
        }

        Item { width: 1; height: 24 }

        Item {
            width: column.width
            height: buttons.height
            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 12
                VelmoraElevatedButton {
                    objectName: "feedbackCancel"
                    text: SettingsTexts.cancel
                    backgroundColor: ThemeUtil.getColor("feedback_dialog_cancel_btn_bg")
                    labelColor: ThemeUtil.getColor("feedback_dialog_second_title_text")
                    tapAction: () => root.answered(DialogAnswer.Cancel)
                }
                VelmoraElevatedButton {
                    objectName: "feedbackSubmit"
                    text: SettingsTexts.submit
                    type: VelmoraElevatedButtonType.Primary
                    backgroundColor: ThemeUtil.getColor("feedback_dialog_sure_btn_bg")
                    labelColor: ThemeUtil.getColor("feedback_dialog_sure_btn_text")
                    tapAction: root.form && !root.form.busy ? () => root.submit() : null
                }
            }
        }
    }

    DialogCloseButton {
        objectName: "feedbackClose"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 20
        onClicked: root.answered(DialogAnswer.Close)
    }
}
