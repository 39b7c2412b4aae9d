/*
 * Carries overlay requests from C++ callers to the QML overlay as signals, and routes the buttons'
 * answers back. Each dialog's answer handler is kept by id from openDialog until closeDialog.
 * `answer` looks the handler up and calls it; an id never opened, or already closed, is ignored.
 */
#include "overlay_bridge.h"

#include <exception>

#include "utils/log_util.h"

namespace app {

OverlayBridge::OverlayBridge(QObject* parent) : QObject(parent) { OverlayPresenter::install(this); }

OverlayBridge::~OverlayBridge() { OverlayPresenter::uninstall(this); }

void OverlayBridge::showToast(const ToastRequest& request) {
    emit toastRequested(request.icon, request.text, request.textColor, request.durationMs);
}

void OverlayBridge::showSnackbar(const SnackbarRequest& request) {
    emit snackbarRequested(request.title, request.message, request.durationMs);
}

void OverlayBridge::openDialog(int id, const DialogRequest& request, std::function<void(DialogAnswer)> answer) {
    // QHash::insert replaces an existing handler, so reopening an id keeps only the latest one.
    answers_.insert(id, std::move(answer));
    emit dialogRequested(id, toVariant(request));
}

void OverlayBridge::closeDialog(int id) {
    // The handler goes first, so an answer that arrives after the close finds nothing and does
    // nothing.
    answers_.remove(id);
    emit dialogCloseRequested(id);
}

void OverlayBridge::answer(int id, DialogAnswer answer) {
    auto it = answers_.constFind(id);
    if (it == answers_.constEnd()) return;
    const auto handler = *it;  // the handler may close the dialog, which forgets it
    // Any exception from the handler is logged and stops here; it never unwinds into the QML call
    // that reported the button.
    try {
        handler(answer);
    } catch (const std::exception& e) {
        LogUtil::error("OverlayBridge", QStringLiteral("dialog action failed: ") + e.what());
    } catch (...) {
        LogUtil::error("OverlayBridge", "dialog action failed");
    }
}

// The enums go to QML as ints, and each button becomes a map of text, isPrimary and answer.
QVariantMap OverlayBridge::toVariant(const DialogRequest& request) {
    QVariantList actions;
    for (const DialogButton& a : request.actions)
        actions.append(QVariantMap{{"text", a.text}, {"isPrimary", a.isPrimary}, {"answer", int(a.answer)}});
    return {
        {"kind", int(request.kind)},
        {"iconType", int(request.iconType)},
        {"title", request.title},
        {"message", request.message},
        {"actions", actions},
        {"fadeInMs", request.fadeInMs},
        {"updateEntry", request.updateEntry},
        {"viewer", QVariant::fromValue(request.viewer)},
    };
}

}  // namespace app
