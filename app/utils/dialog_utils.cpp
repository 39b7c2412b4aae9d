#include "dialog_utils.h"

#include <QPromise>
#include <memory>

#include "l10n/app_localizations.h"
#include "log_report_utils.h"
#include "log_util.h"
#include "overlay_presenter.h"

namespace app {
namespace {

constexpr auto kTag = "DialogUtils";

// A button handler gets the dialog's id (to close it) and the choice.
using ChoiceHandler = std::function<void(int id, int choice)>;

void closeDialog(int id) {
    if (OverlayPresenter* presenter = OverlayPresenter::current()) presenter->closeDialog(id);
}

int nextDialogId() {
    static int lastId = 0;
    return ++lastId;
}

// Opens the dialog; the handler runs for the first answer only, so a double click cannot run an
// action twice. Without a window the dialog counts as dismissed by its close icon.
void openOnce(const DialogRequest& request, ChoiceHandler handler) {
    const int id = nextDialogId();
    auto answered = std::make_shared<bool>(false);
    auto answerOnce = [id, answered, handler = std::move(handler)](int choice) {
        if (*answered) return;
        *answered = true;
        handler(id, choice);
    };
    OverlayPresenter* presenter = OverlayPresenter::current();
    if (!presenter) {
        LogUtil::warning(kTag, "no window to show the dialog \"" + request.title + "\"; taken as dismissed");
        answerOnce(kCloseIcon);
        return;
    }
    presenter->openDialog(id, request, answerOnce);
}

void run(const DialogUtils::Action& action) {
    if (action) action();
}

DialogRequest commonRequest(DialogIconType icon, const QString& title, const QString& message,
                            QList<DialogButton> actions) {
    DialogRequest r;
    r.kind = DialogKind::common;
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

std::shared_ptr<QPromise<bool>> startedPromise() {
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    return promise;
}

void finish(QPromise<bool>& promise, bool value) {
    promise.addResult(value);
    promise.finish();
}

}  // namespace

void DialogUtils::showUsbBreakDialog(Action action) {
    const AppLocalizations& t = AppLocalizations::current();
    openOnce(commonRequest(DialogIconType::Info, t.dialogTip, t.usbBreakMessage, {{t.gotIt, true}}),
             [action = std::move(action)](int id, int choice) {
                 if (choice == kCloseIcon) {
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
    DialogRequest r = plainRequest(DialogKind::logout);
    r.iconType = DialogIconType::Warn;
    r.title = t.logout;  // the frame draws its own texts; choices: 0 "取消", 1 "退出登录"
    openOnce(r, [logout = std::move(logout)](int id, int choice) {
        if (choice == 0) LogReportUtils::settingReportLog("FD2508002002");
        closeDialog(id);
        if (choice == 1) run(logout);
    });
}

void DialogUtils::showUserGuideDialog() {
    openOnce(plainRequest(DialogKind::userGuide), [](int id, int) { closeDialog(id); });
}

void DialogUtils::showAgreementDialog(Action agree) {
    const AppLocalizations& t = AppLocalizations::current();
    DialogRequest r = plainRequest(DialogKind::agreement);
    r.title = t.agreementTitle;  // the frame draws its own texts; choices: 0 "取消", 1 "同意"
    openOnce(r, [agree = std::move(agree)](int id, int choice) {
        closeDialog(id);
        if (choice == 1) run(agree);
    });
}

QFuture<bool> DialogUtils::showCommonDialog(const QString& message, Action onCancel, Action onSaveBoth,
                                            Action onReplace) {
    const AppLocalizations& t = AppLocalizations::current();
    auto promise = startedPromise();
    DialogRequest r = commonRequest(DialogIconType::Info, t.dialogTip, message,
                                    {{t.cancel, false}, {t.saveBoth, false}, {t.replace, true}});
    r.fadeInMs = 300;
    QFuture<bool> future = promise->future();
    openOnce(r, [promise, onCancel = std::move(onCancel), onSaveBoth = std::move(onSaveBoth),
                 onReplace = std::move(onReplace)](int id, int choice) {
        if (choice == kCloseIcon) {
            finish(*promise, false);
            run(onCancel);
            closeDialog(id);
            return;
        }
        closeDialog(id);
        finish(*promise, choice != 0);
        run(choice == 0 ? onCancel : choice == 1 ? onSaveBoth : onReplace);
    });
    return future;
}

QFuture<bool> DialogUtils::showAppExitWhenTransFileDialog() {
    const AppLocalizations& t = AppLocalizations::current();
    auto promise = startedPromise();
    QFuture<bool> future = promise->future();
    openOnce(commonRequest(DialogIconType::Warn, t.exitTitle, t.exitDuringTransfer,
                           {{t.cancel, false}, {t.exitTitle, true}}),
             [promise](int id, int choice) {
                 if (choice == kCloseIcon) {
                     finish(*promise, false);
                     closeDialog(id);
                     return;
                 }
                 closeDialog(id);
                 finish(*promise, choice == 1);
             });
    return future;
}

QFuture<void> DialogUtils::openUpdateWindow(const QVariant& updateEntry, UpdateActions actions) {
    DialogRequest r = plainRequest(DialogKind::update);
    r.updateEntry = updateEntry;
    // The window's content runs start, install and cancel as often as its user asks; only its
    // closing is final.
    auto shared = std::make_shared<UpdateActions>(std::move(actions));
    auto open = std::make_shared<bool>(true);
    const int id = nextDialogId();
    if (OverlayPresenter* presenter = OverlayPresenter::current()) {
        presenter->openDialog(id, r, [id, shared, open](int choice) {
            if (!*open) return;
            switch (choice) {
            case 0: run(shared->start); break;
            case 1: run(shared->install); break;
            case 2: run(shared->cancel); break;
            default:
                *open = false;
                closeDialog(id);
                run(shared->close);
            }
        });
    } else {
        LogUtil::warning(kTag, "no window to show the update window");
    }
    QPromise<void> done;
    done.start();
    done.finish();
    return done.future();
}

void DialogUtils::showFeedbackDialog(FeedbackSubmit submit) {
    // The feedback content will call `submit` itself; until it is built the dialog only closes.
    Q_UNUSED(submit);
    openOnce(plainRequest(DialogKind::feedback), [](int id, int) { closeDialog(id); });
}

}  // namespace app
