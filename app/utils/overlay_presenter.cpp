#include "overlay_presenter.h"

namespace app {
namespace {
OverlayPresenter* installed = nullptr;
}

OverlayPresenter* OverlayPresenter::current() { return installed; }

void OverlayPresenter::install(OverlayPresenter* presenter) { installed = presenter; }

void OverlayPresenter::uninstall(OverlayPresenter* presenter) {
    if (installed == presenter) installed = nullptr;
}

}  // namespace app
