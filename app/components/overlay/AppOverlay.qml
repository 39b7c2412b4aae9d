import QtQuick
import QtQuick.Controls
import Tallivox

// The window's presenter of toasts and shared dialogs, over every screen. Toasts go to the
// window's top layer; dialogs are modal popups that only their own buttons close, and only when
// the C++ side asks (it keeps the order of closing, answering and acting).
Item {
    id: root
    anchors.fill: parent

    property var dialogs: ({})

    OverlayBridge {
        id: bridge
        objectName: "overlayBridge"

        onToastRequested: (iconSource, text, textColor, durationMs) => {
            toastComponent.createObject(root.Overlay.overlay, {
                iconSource: iconSource, text: text, textColor: textColor, duration: durationMs
            })
        }

        onDialogRequested: (id, request) => {
            const dialog = dialogComponent.createObject(root, { dialogId: id, request: request })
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
        id: toastComponent
        Toast {}
    }

    Component {
        id: dialogComponent
        ModalDialog {
            id: dialog
            property int dialogId
            property var request
            objectName: "sharedDialog"
            fadeInMs: request.fadeInMs
            onClosed: destroy()

            function answer(choice) { bridge.answer(dialogId, choice) }

            contentItem: Loader {
                sourceComponent: {
                    switch (dialog.request.kind) {
                    case "logout": return logoutFrame
                    case "agreement": return agreementFrame
                    case "userGuide": return userGuideFrame
                    case "update": return updateFrame
                    case "feedback": return feedbackFrame
                    default: return commonFrame
                    }
                }
            }

            Component {
                id: commonFrame
                CommonDialog {
                    title: dialog.request.title
                    message: dialog.request.message
                    iconType: dialog.request.iconType
                    actions: dialog.request.actions.map((a, i) => ({
                        text: a.text, isPrimary: a.isPrimary, onPressed: () => dialog.answer(i)
                    }))
                    onClose: dialog.answer(-1)
                }
            }
            Component {
                id: logoutFrame
                LogoutDialog { onAnswered: choice => dialog.answer(choice) }
            }
            Component {
                id: agreementFrame
                AgreementDialog { onAnswered: choice => dialog.answer(choice) }
            }
            Component {
                id: userGuideFrame
                UserGuideDialog { onCloseRequested: dialog.answer(-1) }
            }
            Component {
                id: updateFrame
                Rectangle {
                    implicitWidth: 620
                    implicitHeight: 444
                    radius: 8
                    color: ThemeUtil.getColor("white")
                    UpdateDialogWindow {
                        updateEntry: dialog.request.updateEntry
                        onActionRequested: index => dialog.answer(index)
                    }
                }
            }
            Component {
                id: feedbackFrame
                Rectangle {
                    implicitWidth: 408
                    implicitHeight: feedback.implicitHeight
                    radius: 8
                    color: ThemeUtil.getColor("white")
                    FeedbackDialogWidget {
                        id: feedback
                        width: parent.width
                        onCloseRequested: dialog.answer(-1)
                    }
                }
            }
        }
    }
}
