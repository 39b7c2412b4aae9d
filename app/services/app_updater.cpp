#include "app_updater.h"

namespace app {

AppUpdater& AppUpdater::instance() {
    static AppUpdater updater;
    return updater;
}

void AppUpdater::startAutoUpdateChecker() { started_ = true; }

}  // namespace app
