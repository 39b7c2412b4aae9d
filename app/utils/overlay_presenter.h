#pragma once
// What the window's root offers to toasts and shared dialogs. The QML root installs one; tests
// install a fake that records requests and answers dialogs.
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

#include "utils/dialog_types.h"

namespace app {

struct ToastRequest {
    QString icon;  // asset path, e.g. "assets/icons/common/icon_info.png"
    QString text;
    QColor textColor;
    int durationMs = 1000;
};

// A titled notice across the top of the window.
struct SnackbarRequest {
    QString title;
    QString message;
    int durationMs = 3000;
};

struct DialogButton {
    QString text;
    bool isPrimary = false;
    DialogAnswer answer = DialogAnswer::Confirm;  // what using it answers
};

struct DialogRequest {
    DialogKind kind = DialogKind::Common;
    DialogIconType iconType = DialogIconType::Info;
    QString title;
    QString message;
    QList<DialogButton> actions;  // common frame only, left to right
    int fadeInMs = 150;
    QVariant updateEntry;  // update window only
    QObject* viewer =
        nullptr;  // agreement viewer, feedback form or update window: its controller, which outlives the dialog
};

class OverlayPresenter {
public:
    virtual ~OverlayPresenter() = default;
    virtual void showToast(const ToastRequest& request) = 0;
    // A presenter without snackbars shows it as a warning toast of its title and message.
    virtual void showSnackbar(const SnackbarRequest& request);
    // Shows a modal dialog that neither a click outside nor Escape closes. The presenter reports
    // the buttons the user uses through `answer`, in order, and closes the dialog only when
    // closeDialog asks.
    virtual void openDialog(int id, const DialogRequest& request, std::function<void(DialogAnswer)> answer) = 0;
    // Closing a dialog that is already gone does nothing.
    virtual void closeDialog(int id) = 0;

    // The presenter of the window, or nothing (before the root exists, or without a window).
    static OverlayPresenter* current();
    // The latest installed presenter wins; uninstalling another one changes nothing.
    static void install(OverlayPresenter* presenter);
    static void uninstall(OverlayPresenter* presenter);
};

}  // namespace app
