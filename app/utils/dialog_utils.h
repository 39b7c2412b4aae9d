#pragma once
// The shared modal dialogs that services and several screens raise. Each dialog is drawn by the
// window's presenter; the order in which a button closes the dialog, completes the future and
// runs the caller's action is kept here. Every dialog acts on its first answer only.
// Call on the event loop.
#include <QFuture>
#include <QString>
#include <QVariant>
#include <functional>

namespace app {

class DialogUtils {
public:
    using Action = std::function<void()>;
    struct UpdateActions {
        Action start, install, cancel, close;
    };
    using FeedbackSubmit =
        std::function<QFuture<bool>(const QString& type, const QString& content, const QString& contact)>;

    // The recorder went away during a recording. "知道了" and the close icon both run `action`.
    static void showUsbBreakDialog(Action action);
    // "取消" reports its telemetry event and closes; "退出登录" closes, then runs `logout`.
    static void showLogoutDialog(Action logout);
    static void showUserGuideDialog();
    // Only "同意" runs `agree` (after closing).
    static void showAgreementDialog(Action agree);
    // Name clash on the recorder. "取消" and the close icon answer false and run onCancel,
    // "保存两者" and "替换" answer true and run their action; the future completes first.
    static QFuture<bool> showCommonDialog(const QString& message, Action onCancel, Action onSaveBoth, Action onReplace);
    // True only for "退出".
    static QFuture<bool> showAppExitWhenTransFileDialog();
    // The update notice: "发现新版本 v<versionName>" over the change log. "取消" and the close icon
    // close it; "安装" runs `install` with the way to close the notice, which it does not do itself.
    static void showUpdateNotice(const QString& versionName, const QString& changeLog,
                                 std::function<void(const Action& close)> install);
    // The forced-update dialog: no way to close it; "安装" runs `install` (as often as it is used).
    static void showForceUpdateDialog(Action install);
    // Completes once the window is open; its content runs the actions. The window shows the
    // download controller registered in the dependency registry (registering one when none is).
    static QFuture<void> openUpdateWindow(const QVariant& updateEntry, UpdateActions actions);
    // The feedback form calls `submit` with the type, the text and the contact; an accepted submit
    // closes the dialog, the close icon and "取消" close it at any time.
    static void showFeedbackDialog(FeedbackSubmit submit);
    // The agreement viewer around `viewer` (its controller); its close icon closes it and runs
    // `onClose`. Without a window `onClose` runs at once.
    static void showPolicyDialog(QObject* viewer, Action onClose);
};

}  // namespace app
