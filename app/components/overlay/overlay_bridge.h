#pragma once
// The window's presenter of toasts, snackbars and shared dialogs: the QML overlay creates one and
// draws what it asks for; the answers of the dialogs' buttons come back through `answer`.
#include <QColor>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include "utils/overlay_presenter.h"

namespace app {

class OverlayBridge : public QObject, public OverlayPresenter {
    Q_OBJECT
    QML_ELEMENT
public:
    // Installs itself as the window's presenter while it lives.
    explicit OverlayBridge(QObject* parent = nullptr);
    ~OverlayBridge() override;

    void showToast(const ToastRequest& request) override;
    void showSnackbar(const SnackbarRequest& request) override;
    void openDialog(int id, const DialogRequest& request, std::function<void(DialogAnswer)> answer) override;
    void closeDialog(int id) override;

    // A button of dialog `id` was used.
    Q_INVOKABLE void answer(int id, app::DialogAnswer answer);

    // The request as QML reads it: kind, iconType, title, message, actions [{text, isPrimary,
    // answer}], fadeInMs, updateEntry.
    static QVariantMap toVariant(const DialogRequest& request);

signals:
    void toastRequested(const QString& icon, const QString& text, const QColor& textColor, int durationMs);
    void snackbarRequested(const QString& title, const QString& message, int durationMs);
    void dialogRequested(int id, const QVariantMap& request);
    void dialogCloseRequested(int id);

private:
    QHash<int, std::function<void(DialogAnswer)>> answers_;
};

}  // namespace app
