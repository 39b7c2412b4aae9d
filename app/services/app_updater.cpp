#include "app_updater.h"

#include <QPromise>

#include "utils/package_util.h"

namespace app {
namespace {
AppUpdater* installed = nullptr;

template <typename T> QFuture<T> ready(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}
}  // namespace

AppUpdater& AppUpdater::instance() {
    static AppUpdater fallback;
    return installed ? *installed : fallback;
}

void AppUpdater::setInstance(AppUpdater* updater) { installed = updater; }

void AppUpdater::startAutoUpdateChecker() { started_ = true; }

QFuture<AppUpdateCheck> AppUpdater::checkUpdate() {
    return ready(AppUpdateCheck{QStringLiteral("-1"), QStringLiteral("检查更新失败"), std::nullopt});
}

QString AppUpdater::buildNumber() const {
    const QString number = PackageUtil::getPackageInfo().buildNumber;
    return number.isEmpty() ? QStringLiteral("0") : number;
}

void AppUpdater::initialize(const AppUpdateEntry&, bool, bool, std::shared_ptr<DownloadController>) {}

QFuture<bool> AppUpdater::downloadedLatestVersion() { return ready(false); }

void AppUpdater::checkAndStartDownload() {}

void AppUpdater::installUpdate() {}

void AppUpdater::cancelDownload() {}

}  // namespace app
