/*
 * Keeps the single installed presenter in a file-level pointer and gives presenters a default
 * snackbar that is shown as a toast.
 */
#include "overlay_presenter.h"

#include "theme_util.h"

namespace app {
namespace {
OverlayPresenter* installedPresenter = nullptr;
}

// Example: title "Sync" and message "Failed" become the text "Sync：Failed", shown with the warning
// icon and the snackbar's own duration.
void OverlayPresenter::showSnackbar(const SnackbarRequest& request) {
    showToast({QStringLiteral("assets/icons/common/icon_warn.png"),
               request.title + QStringLiteral("：") + request.message,
               ThemeUtil::getColor(QStringLiteral("auth_page_black")), request.durationMs});
}

OverlayPresenter* OverlayPresenter::current() { return installedPresenter; }

void OverlayPresenter::install(OverlayPresenter* presenter) { installedPresenter = presenter; }

// The pointer is cleared only when it is still this presenter, so a late uninstall leaves a newer
// presenter in place.
void OverlayPresenter::uninstall(OverlayPresenter* presenter) {
    if (installedPresenter == presenter) installedPresenter = nullptr;
}

}  // namespace app
