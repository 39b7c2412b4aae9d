/*
 * Shows toasts and snackbars through the overlay presenter of the current window, which is looked
 * up anew at each call. With no presenter, the notice is logged as a warning and dropped.
 */
#include "toast_util.h"

#include "log_util.h"
#include "overlay_presenter.h"
#include "theme_util.h"

namespace app {
namespace {

void showToast(int durationMs, const QString& icon, const QString& text) {
    OverlayPresenter* presenter = OverlayPresenter::current();
    if (!presenter) {
        LogUtil::warning("ToastUtil", "no window to show the toast: " + text);
        return;
    }
    // The text colour comes from the palette, so it is transparent until ThemeUtil::buildTheme has
    // run.
    presenter->showToast({icon, text, ThemeUtil::getColor("auth_page_black"), durationMs});
}

}  // namespace

void ToastUtil::showSnackbar(const QString& title, const QString& message, int durationMs) {
    OverlayPresenter* presenter = OverlayPresenter::current();
    if (!presenter) {
        LogUtil::warning("ToastUtil", "no window to show the snackbar: " + title + ": " + message);
        return;
    }
    presenter->showSnackbar({title, message, durationMs});
}

// Success and info toasts last a fixed 1000 ms.
void ToastUtil::showSuccess(const QString& text) { showToast(1000, "assets/icons/common/icon_success.png", text); }

void ToastUtil::showInfo(const QString& text) { showToast(1000, "assets/icons/common/icon_info.png", text); }

void ToastUtil::showWarning(const QString& text, int durationMs) {
    showToast(durationMs, "assets/icons/common/icon_warn.png", text);
}

}  // namespace app
