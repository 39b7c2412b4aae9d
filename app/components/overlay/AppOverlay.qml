import QtQuick
import QtQuick.Controls
import Tallivox

// The window's presenter of toasts, snackbars and shared dialogs, over every screen. Toasts and
// snackbars go to the window's top layer; dialogs are modal popups that only their own buttons
// close, and only when the C++ side asks (it keeps the order of closing, answering and acting).
Item {
    id: root
    anchors.fill: parent

    property var dialogs: ({})
    // The toast and the snackbar are loaded by file on first use, so neither they nor what they use
    // load while the program starts.
    property Component toastComponent: null
    property Component snackbarComponent: null

    // The export's folder dialog, progress and success box.
    ExportHost {}

    OverlayBridge {
        id: bridge
        objectName: "overlayBridge"

        onToastRequested: (icon, text, textColor, durationMs) => {
            if (!root.toastComponent) root.toastComponent = Qt.createComponent("Toast.qml")
            if (!root.toastComponent.createObject(root.Overlay.overlay, {
                icon: icon, text: text, textColor: textColor, duration: durationMs
            }))
                console.warn("AppOverlay: the toast could not be made:", root.toastComponent.errorString())
        }

        onSnackbarRequested: (title, message, durationMs) => {
            if (!root.snackbarComponent) root.snackbarComponent = Qt.createComponent("Snackbar.qml")
            // Over every screen, at the top of this content: below the window's menu bar.
            if (!root.snackbarComponent.createObject(root.Overlay.overlay, {
                area: root, title: title, message: message, duration: durationMs
            }))
                console.warn("AppOverlay: the snackbar could not be made:", root.snackbarComponent.errorString())
        }

        onDialogRequested: (id, request) => {
            const dialog = dialogComponent.createObject(root, { dialogId: id, request: request, bridge: bridge })
            root.dialogs[id] = dialog
            dialog.open()
        }

        onDialogCloseRequested: id => {
            const dialog = root.dialogs[id]
            if (!dialog) return
            delete root.dialogs[id]
            dialog.close()
        }
    }

    Component {
        id: dialogComponent
        ModalDialog {
            id: dialog
            property int dialogId
            property var request
            property OverlayBridge bridge
            objectName: "sharedDialog"
            fadeInMs: dialog.request.fadeInMs
            onClosed: destroy()

            function answer(answer: int) { dialog.bridge.answer(dialog.dialogId, answer) }

            // Gives the loaded frame its request and takes its answers.
            function attach(frame: Item) {
                switch (dialog.request.kind) {
                case DialogKind.Common:
                    frame.title = dialog.request.title
                    frame.message = dialog.request.message
                    frame.iconType = dialog.request.iconType
                    frame.actions = dialog.request.actions.map(a => ({
                        text: a.text, isPrimary: a.isPrimary, onPressed: () => dialog.answer(a.answer)
                    }))
                    frame.close.connect(() => dialog.answer(DialogAnswer.Close))
                    return
                case DialogKind.Update:
                    frame.updateEntry = dialog.request.updateEntry
                    frame.controller = dialog.request.viewer
                    break
                case DialogKind.UpdateNotice:
                    frame.versionName = dialog.request.title
                    frame.changeLog = dialog.request.message
                    break
                case DialogKind.ForceUpdate:
                    frame.install.connect(() => dialog.answer(DialogAnswer.Install))
                    return
                case DialogKind.Policy:
                    frame.viewer = dialog.request.viewer
                    break
                case DialogKind.Feedback:
                    frame.form = dialog.request.viewer
                    break
                }
                frame.answered.connect(dialog.answer)
            }

            // Each frame is loaded by its file's address when its first dialog opens, so the
            // frames (and what they use) are not loaded while the program starts.
            contentItem: Loader {
                // The frame takes the keys (Return in the update dialogs). None of these dialogs
                // closes on Escape, as none closes on a click outside.
                focus: true
                source: {
                    switch (dialog.request.kind) {
                    case DialogKind.Logout: return "../dialog/LogoutDialog.qml"
                    case DialogKind.Agreement: return "../dialog/AgreementDialog.qml"
                    case DialogKind.UserGuide: return "../settings/UserGuideDialog.qml"
                    case DialogKind.Update: return "../dialog/UpdateDialogWindow.qml"
                    case DialogKind.UpdateNotice: return "../dialog/UpdateDialog.qml"
                    case DialogKind.ForceUpdate: return "../dialog/ForeDialog.qml"
                    case DialogKind.Feedback: return "../settings/FeedbackDialogWidget.qml"
                    case DialogKind.Policy: return "../policy/PolicyDialogView.qml"
                    default: return "../dialog/CommonDialog.qml"
                    }
                }
                onLoaded: dialog.attach(item)
            }
        }
    }
}
