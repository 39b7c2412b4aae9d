import QtQuick
import Tallivox

// The exit dialog's frame of the recording screens: cancel, exit, or save and exit. The screen
// sets its content and follows its closeRequested(choice).
ConfirmDialog {
    id: root
    objectName: "exitConfirm"
    type: ConfirmDialogType.Info
    showIcon: true
    title: AppLocalizations.exitRecordingTitle
    actions: [
        RecordExitButton {
            choice: ExitChoice.Cancel
            text: AppLocalizations.cancel
            onChosen: choice => root.closeRequested(choice)
        },
        RecordExitButton {
            choice: ExitChoice.Exit
            text: AppLocalizations.exitText
            onChosen: choice => root.closeRequested(choice)
        },
        RecordExitButton {
            choice: ExitChoice.SaveAndExit
            primary: true
            text: AppLocalizations.saveAndExit
            onChosen: choice => root.closeRequested(choice)
        }
    ]
}
