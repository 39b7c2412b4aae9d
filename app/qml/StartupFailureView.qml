import QtQuick
import QtQuick.Layouts
import Tallivox

// Shown in the window instead of the screens when the start-up stopped: what failed, the file it
// concerns (selectable, to be found in a file manager) and what the user can do. Enter or Escape
// quits, as the button does.
Rectangle {
    id: root
    required property StartupFailure failure

    anchors.fill: parent
    color: ThemeUtil.getColor("auth_page_card_bg")
    focus: true
    Keys.onReturnPressed: root.failure.quit()
    Keys.onEnterPressed: root.failure.quit()
    Keys.onEscapePressed: root.failure.quit()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true

        ColumnLayout {
            id: column
            x: Math.max(24, (scroller.width - width) / 2)
            y: Math.max(32, (scroller.height - implicitHeight) / 2)
            width: Math.min(560, scroller.width - 48)
            spacing: 12

            Text {
                objectName: "startupFailureTitle"
                Layout.fillWidth: true
                text: root.failure.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: KitStyle.titleFont
                color: ThemeUtil.getColor("settings_page_title_text")
            }
            Text {
                objectName: "startupFailureProblem"
                Layout.fillWidth: true
                text: root.failure.problem
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: KitStyle.bodyFont
                color: ThemeUtil.getColor("settings_page_title_text")
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: root.failure.file !== ""
                text: root.failure.fileLabel
                textFormat: Text.PlainText
                font: KitStyle.bodyFont
                color: ThemeUtil.getColor("settings_page_second_text")
            }
            TextEdit {
                objectName: "startupFailureFile"
                Layout.fillWidth: true
                visible: root.failure.file !== ""
                text: root.failure.file
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                readOnly: true
                selectByMouse: true
                font: KitStyle.bodyFont
                color: ThemeUtil.getColor("settings_page_title_text")
            }
            Text {
                objectName: "startupFailureAdvice"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: root.failure.advice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: KitStyle.bodyFont
                color: ThemeUtil.getColor("settings_page_title_text")
            }
            TextEdit {
                objectName: "startupFailureDetail"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: root.failure.detailLabel + " " + root.failure.detail
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                readOnly: true
                selectByMouse: true
                font.family: KitStyle.bodyFont.family
                font.pixelSize: 12
                color: ThemeUtil.getColor("settings_page_second_text")
            }
            TextEdit {
                objectName: "startupFailureLog"
                Layout.fillWidth: true
                visible: root.failure.logFile !== ""
                text: root.failure.logLabel + " " + root.failure.logFile
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.WrapAnywhere
                readOnly: true
                selectByMouse: true
                font.family: KitStyle.bodyFont.family
                font.pixelSize: 12
                color: ThemeUtil.getColor("settings_page_second_text")
            }
            VelmoraElevatedButton {
                objectName: "startupFailureQuit"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 12
                type: VelmoraElevatedButtonType.Primary
                text: root.failure.quitText
                tapAction: function () { root.failure.quit() }
            }
        }
    }
}
