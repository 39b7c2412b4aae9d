/*
 * Raises the shared dialogs through the window's OverlayPresenter, each under a fresh id that
 * later closes it. A public method builds a DialogRequest, passes the presenter an answer handler,
 * and in that handler fixes the order of closing the dialog, finishing the caller's future and
 * running the caller's action. openOnce lets only the first answer through and, when there is no
 * window, answers Close at once. The update notice, the forced-update dialog, the update window
 * and the feedback form keep their own open flags, and without a window they only log.
 */
#include "dialog_utils.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <memory>

#include <QQmlEngine>

#include "feedback_dialog_logic.h"
#include "l10n/app_localizations.h"
#include "log_report_utils.h"
#include "log_util.h"
#include "overlay_presenter.h"
#include "services/download_controller.h"
#include "store/registry.h"

namespace app {
namespace {

constexpr auto kDialogUtilsTag = "DialogUtils";
// Time between closing the update window on CancelDownload and running its cancel action.
constexpr int kCancelDelayMs = 300;

// A button handler gets the dialog's id (to close it) and the answer.
using AnswerHandler = std::function<void(int id, DialogAnswer answer)>;

// Does nothing when no window is showing, for example after the dialog's window has gone.
void closeDialog(int id) {
    if (OverlayPresenter* presenter = OverlayPresenter::current()) presenter->closeDialog(id);
}

// Ids start at 1 and rise by one per dialog across all kinds, so the presenter can tell open
// dialogs apart.
int nextDialogId() {
    static int lastId = 0;
    return ++lastId;
}

// Opens the dialog; the handler runs for the first answer only, so a double click cannot run an
// action twice. Without a window the dialog counts as dismissed by its close icon.
void openOnce(const DialogRequest& request, AnswerHandler handler) {
    const int id = nextDialogId();
    // The flag is shared so that every copy of answerOnce, the one kept by the presenter and the
    // local one, sees the same first answer.
    auto answered = std::make_shared<bool>(false);
    auto answerOnce = [id, answered, handler = std::move(handler)](DialogAnswer answer) {
        if (*answered) return;
        *answered = true;
        handler(id, answer);
    };
    OverlayPresenter* presenter = OverlayPresenter::current();
    if (!presenter) {
        LogUtil::warning(kDialogUtilsTag, "no window to show the dialog \"" + request.title + "\"; taken as dismissed");
        // The handler runs before openOnce returns; showCommonDialog's future, for example, is
        // then already finished with false.
        answerOnce(DialogAnswer::Close);
        return;
    }
    presenter->openDialog(id, request, answerOnce);
}

// An empty action is skipped, so callers may pass none.
void run(const DialogUtils::Action& action) {
    if (action) action();
}

DialogRequest commonRequest(DialogIconType icon, const QString& title, const QString& message,
                            QList<DialogButton> actions) {
    DialogRequest r;
    r.kind = DialogKind::Common;
    r.iconType = icon;
    r.title = title;
    r.message = message;
    r.actions = std::move(actions);
    return r;
}

DialogRequest plainRequest(DialogKind kind) {
    DialogRequest r;
    r.kind = kind;
    return r;
}

// Shared so the copied handlers can finish the same promise; started so its future counts as
// running until finish is called.
std::shared_ptr<QPromise<bool>> startedPromise() {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    return promise;
}

// The handler calls this at most once per promise, because openOnce passes on only the first
// answer.
void finish(QPromise<bool>& promise, bool value) {
    promise.addResult(value);
    promise.finish();
}

}  // namespace

void DialogUtils::showUsbBreakDialog(Action action) {
    const AppLocalizations& t = AppLocalizations::current();
    // Whatever the answer, the action runs. The close icon runs it before the dialog closes, and a
    // button closes the dialog first.
    openOnce(commonRequest(DialogIconType::Info, t.dialogTip, t.usbBreakMessage, {{t.gotIt, true}}),
             [action = std::move(action)](int id, DialogAnswer answer) {
                 if (answer == DialogAnswer::Close) {
                     run(action);
                     closeDialog(id);
                 } else {
                     closeDialog(id);
                     run(action);
                 }
             });
}

void DialogUtils::showLogoutDialog(Action logout) {
    const AppLocalizations& t = AppLocalizations::current();
    DialogRequest r = plainRequest(DialogKind::Logout);
    r.iconType = DialogIconType::Warn;
    r.title = t.logout;  // the frame draws its own texts: Cancel "取消", Confirm "退出登录"
    openOnce(r, [logout = std::move(logout)](int id, DialogAnswer answer) {
        // Only Cancel sends the settings report; every answer closes the dialog.
        if (answer == DialogAnswer::Cancel) LogReportUtils::settingReportLog("FD2508002002");
        closeDialog(id);
        // Logout runs after the dialog is closed, and only for Confirm.
        if (answer == DialogAnswer::Confirm) run(logout);
    });
}

void DialogUtils::showUserGuideDialog() {
    // Any answer just closes the guide.
    openOnce(plainRequest(DialogKind::UserGuide), [](int id, DialogAnswer) { closeDialog(id); });
}

void DialogUtils::showAgreementDialog(Action agree) {
    const AppLocalizations& t = AppLocalizations::current();
    DialogRequest r = plainRequest(DialogKind::Agreement);
    r.title = t.agreementTitle;  // the frame draws its own texts: Cancel "取消", Confirm "同意"
    openOnce(r, [agree = std::move(agree)](int id, DialogAnswer answer) {
        closeDialog(id);
        if (answer == DialogAnswer::Confirm) run(agree);
    });
}

QFuture<bool> DialogUtils::showCommonDialog(const QString& message, Action onCancel, Action onSaveBoth,
                                            Action onReplace) {
    const AppLocalizations& t = AppLocalizations::current();
    auto promise = startedPromise();
    DialogRequest r = commonRequest(DialogIconType::Info, t.dialogTip, message,
                                    {{t.cancel, false, DialogAnswer::Cancel},
                                     {t.saveBoth, false, DialogAnswer::SaveBoth},
                                     {t.replace, true, DialogAnswer::Replace}});
    // Only this dialog sets a fade-in time.
    r.fadeInMs = 300;
    QFuture<bool> future = promise->future();
    openOnce(r, [promise, onCancel = std::move(onCancel), onSaveBoth = std::move(onSaveBoth),
                 onReplace = std::move(onReplace)](int id, DialogAnswer answer) {
        // For the close icon, the future finishes with false and onCancel runs before the dialog
        // closes; for the buttons, closing comes first.
        if (answer == DialogAnswer::Close) {
            finish(*promise, false);
            run(onCancel);
            closeDialog(id);
            return;
        }
        closeDialog(id);
        // Cancel gives false and runs onCancel; SaveBoth gives true and runs onSaveBoth; any other
        // answer gives true and runs onReplace.
        finish(*promise, answer != DialogAnswer::Cancel);
        run(answer == DialogAnswer::Cancel ? onCancel : answer == DialogAnswer::SaveBoth ? onSaveBoth : onReplace);
    });
    return future;
}

QFuture<bool> DialogUtils::showAppExitWhenTransFileDialog() {
    const AppLocalizations& t = AppLocalizations::current();
    auto promise = startedPromise();
    QFuture<bool> future = promise->future();
    openOnce(commonRequest(DialogIconType::Warn, t.exitTitle, t.exitDuringTransfer,
                           {{t.cancel, false, DialogAnswer::Cancel}, {t.exitTitle, true, DialogAnswer::Confirm}}),
             [promise](int id, DialogAnswer answer) {
                 // The close icon answers false like Cancel; only Confirm gives true.
                 if (answer == DialogAnswer::Close) {
                     finish(*promise, false);
                     closeDialog(id);
                     return;
                 }
                 closeDialog(id);
                 finish(*promise, answer == DialogAnswer::Confirm);
             });
    return future;
}

void DialogUtils::showUpdateNotice(const QString& versionName, const QString& changeLog,
                                   std::function<void(const Action& close)> install) {
    DialogRequest r = plainRequest(DialogKind::UpdateNotice);
    r.title = versionName;
    r.message = changeLog;
    const int id = nextDialogId();
    // While true the notice counts as open. close() clears it, so closing a second time, or an
    // answer after closing, does nothing.
    auto open = std::make_shared<bool>(true);
    auto close = [id, open] {
        if (!*open) return;
        *open = false;
        closeDialog(id);
    };
    if (OverlayPresenter* presenter = OverlayPresenter::current()) {
        // Install leaves the notice open and hands `close` to the caller, so Install can be
        // answered again until the caller closes it; every other answer closes the notice. Without
        // a window `install` never runs.
        presenter->openDialog(id, r, [close, open, install = std::move(install)](DialogAnswer answer) {
            if (!*open) return;
            if (answer == DialogAnswer::Install) {
                if (install) install(close);
            } else {
                close();
            }
        });
    } else {
        LogUtil::warning(kDialogUtilsTag, "no window to show the update notice");
    }
}

void DialogUtils::showForceUpdateDialog(Action install) {
    DialogRequest r = plainRequest(DialogKind::ForceUpdate);
    const int id = nextDialogId();
    if (OverlayPresenter* presenter = OverlayPresenter::current()) {
        // The handler never closes the dialog, so each Install answer runs `install` again;
        // without a window it never runs.
        presenter->openDialog(id, r, [install = std::move(install)](DialogAnswer answer) {
            if (answer == DialogAnswer::Install) run(install);
        });
    } else {
        LogUtil::warning(kDialogUtilsTag, "no window to show the forced-update dialog");
    }
}

QFuture<void> DialogUtils::openUpdateWindow(const QVariant& updateEntry, UpdateActions actions) {
    DialogRequest r = plainRequest(DialogKind::Update);
    r.updateEntry = updateEntry;
    auto controller = Registry::put(std::make_shared<DownloadController>(), true);
    // C++ ownership keeps the QML engine from deleting the controller that the window shows.
    QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
    r.viewer = controller.get();
    // The window's content runs start, install and cancel as often as its user asks; only its
    // closing is final.
    auto shared = std::make_shared<UpdateActions>(std::move(actions));
    auto open = std::make_shared<bool>(true);
    const int id = nextDialogId();
    if (OverlayPresenter* presenter = OverlayPresenter::current()) {
        // StartDownload, Install and Cancel run their action and leave the window open; Dismiss
        // only closes it; CancelDownload closes it and cancels after the delay; any other answer,
        // such as the close icon, closes it and runs `close`. After closing, further answers are
        // ignored.
        presenter->openDialog(id, r, [id, shared, open](DialogAnswer answer) {
            if (!*open) return;
            switch (answer) {
            case DialogAnswer::StartDownload: run(shared->start); break;
            case DialogAnswer::Install: run(shared->install); break;
            case DialogAnswer::Cancel: run(shared->cancel); break;
            case DialogAnswer::Dismiss:
                *open = false;
                closeDialog(id);
                break;
            case DialogAnswer::CancelDownload:
                // The window goes at once; the download stops a moment later.
                *open = false;
                closeDialog(id);
                // The timer holds `shared`, so the actions are still there when it fires.
                QTimer::singleShot(kCancelDelayMs, [shared] { run(shared->cancel); });
                break;
            default:
                *open = false;
                closeDialog(id);
                run(shared->close);
            }
        });
    } else {
        LogUtil::warning(kDialogUtilsTag, "no window to show the update window");
    }
    // openDialog has already run by this point, so the future is finished when returned, with or
    // without a window.
    QPromise<void> done;
    done.start();
    done.finish();
    return done.future();
}

void DialogUtils::showFeedbackDialog(FeedbackSubmit submit) {
    // Owned by the application until the dialog closes, so a form still open at exit is freed too.
    auto* form = new FeedbackDialogLogic(std::move(submit), QCoreApplication::instance());
    QQmlEngine::setObjectOwnership(form, QQmlEngine::CppOwnership);
    DialogRequest r = plainRequest(DialogKind::Feedback);
    r.viewer = form;
    const int id = nextDialogId();
    auto open = std::make_shared<bool>(true);
    // Closing forgets the form; a submit still running then finds it gone.
    auto closeOnce = [id, open, form] {
        if (!*open) return;
        *open = false;
        closeDialog(id);
        form->deleteLater();
    };
    // The form is the context of this connection, so the connection goes away with the form.
    QObject::connect(form, &FeedbackDialogLogic::accepted, form, closeOnce);
    if (OverlayPresenter* presenter = OverlayPresenter::current()) {
        presenter->openDialog(id, r, [closeOnce](DialogAnswer) { closeOnce(); });
    } else {
        LogUtil::warning(kDialogUtilsTag, "no window to show the feedback dialog; taken as dismissed");
        // Without a window the form is released at once.
        closeOnce();
    }
}

void DialogUtils::showPolicyDialog(QObject* viewer, Action onClose) {
    DialogRequest r = plainRequest(DialogKind::Policy);
    r.viewer = viewer;
    // Any answer closes the viewer and then runs onClose. Without a window, openOnce answers Close
    // before returning, so onClose runs at once.
    openOnce(r, [onClose = std::move(onClose)](int id, DialogAnswer) {
        closeDialog(id);
        run(onClose);
    });
}

}  // namespace app
