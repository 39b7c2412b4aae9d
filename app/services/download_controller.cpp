/*
 * Holds the download's progress, remaining time, the text shown for that time, and its status.
 * Each update stores its value and emits changed, the one notify signal for all four properties.
 */
#include "download_controller.h"

#include <algorithm>

namespace app {

void DownloadController::updateProgress(double fraction) {
    progress_ = std::clamp(fraction, 0.0, 1.0);
    emit changed();
}

void DownloadController::updateTimeLeft(qint64 seconds) {
    timeLeft_ = std::max<qint64>(0, seconds);
    timeLeftText_ = formattedTimeLeft();
    emit changed();
}

QString DownloadController::formattedTimeLeft() const {
    // Example: 125 seconds gives m = 2 and s % 60 = 5, so the minutes-and-seconds form is used. 45
    // seconds gives m = 0, so the seconds-only form is used.
    const qint64 s = timeLeft_, m = timeLeft_ / 60;
    if (s < 1) return {};
    if (m == 0) return QStringLiteral("剩余下载时间: %1 秒").arg(s);
    return QStringLiteral("剩余下载时间: %1 分 %2 秒").arg(m).arg(s % 60);
}

void DownloadController::updateStatus(DownloadStatus status) {
    status_ = status;
    emit changed();
}

void DownloadController::updateDownLoadFinished() {
    timeLeft_ = 0;
    timeLeftText_ = QStringLiteral("下载完成");
    status_ = DownloadStatus::Completed;
    emit changed();
}

}  // namespace app
