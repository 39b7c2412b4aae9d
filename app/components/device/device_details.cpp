/*
 * Turns one DeviceInfo into the popup's display rows: labelled text, bar fills and colours. Each
 * getter reads the held device anew, so show() followed by changed() is what refreshes QML. The
 * static helpers carry the thresholds, and the getters fall back to zero or empty values when no
 * device is held.
 */
#include "device_details.h"

#include <algorithm>

#include "utils/common_utils.h"

namespace app {

namespace {
// The colours are written as ARGB with full alpha.
constexpr QRgb kRed = 0xFFE24D51;
constexpr QRgb kOrange = 0xFFED912F;
constexpr QRgb kGreen = 0xFF26BB4E;
constexpr QRgb kBlue = 0xFF0571E7;
}  // namespace

void DeviceDetails::show(DeviceInfoPtr device) {
    device_ = std::move(device);
    emit changed();
}

QString DeviceDetails::batteryText() const {
    // With no device, the battery text reads 0%.
    return QStringLiteral("电量：%1%").arg(device_ ? DeviceInfo::batteryPercent(device_->useBattery) : 0);
}

QString DeviceDetails::storageText() const {
    if (!device_) return QStringLiteral("存储：");
    // Negative used or total values are shown as 0.
    return QStringLiteral("存储：") +
           CommonUtils::deviceStorageFormat(double(std::max<qint64>(0, device_->storageUsed))) + QStringLiteral(" / ") +
           CommonUtils::deviceStorageFormat(double(std::max<qint64>(0, device_->storageTotal)));
}

QColor DeviceDetails::storageColor() const {
    return device_ ? storageColorOf(device_->storageUsed, device_->storageTotal) : QColor::fromRgba(kBlue);
}

QColor DeviceDetails::batteryColorOf(int percent) {
    // For example, 9 is red, 10 and 19 are orange, and 20 is green.
    if (percent <= 9) return QColor::fromRgba(kRed);
    if (percent <= 19) return QColor::fromRgba(kOrange);
    return QColor::fromRgba(kGreen);
}

// For example, 150 gives 1.0 and -5 gives 0.
double DeviceDetails::batteryFillOf(int percent) { return std::clamp(percent / 100.0, 0.0, 1.0); }

double DeviceDetails::storageFillOf(qint64 usedMb, qint64 totalMb) {
    if (totalMb <= 0) return 0;
    return std::clamp(double(usedMb) / totalMb, 0.0, 1.0);
}

QColor DeviceDetails::storageColorOf(qint64 usedMb, qint64 totalMb) {
    // A total of 0 or less counts as ratio 0, which is blue. 900 of 1000 (0.9) is orange; 800 of
    // 1000 is exactly 0.8, which stays blue because the test is strict.
    const double ratio = totalMb > 0 ? double(usedMb) / totalMb : 0;
    if (ratio >= 1) return QColor::fromRgba(kRed);
    if (ratio > 0.8) return QColor::fromRgba(kOrange);
    return QColor::fromRgba(kBlue);
}

}  // namespace app
