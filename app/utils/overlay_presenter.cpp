#include "overlay_presenter.h"

namespace app {
namespace {
OverlayPresenter* installedPresenter = nullptr;
}

OverlayPresenter* OverlayPresenter::current() { return installedPresenter; }

void OverlayPresenter::install(OverlayPresenter* presenter) { installedPresenter = presenter; }

void OverlayPresenter::uninstall(OverlayPresenter* presenter) {
    if (installedPresenter == presenter) installedPresenter = nullptr;
}

}  // namespace app
