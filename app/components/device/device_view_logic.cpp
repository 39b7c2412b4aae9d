/*
 * Drives the device popup. open() shows the selected recorder, refreshes it at once and then on
 * every timer tick, while close() stops the timer. opening_ is bumped on both, so a battery
 * refresh that completes under an older opening is ignored. The static methods place the popup
 * from an anchor and clamp it into the window.
 */
#include "device_view_logic.h"

#include <QFuture>
#include <algorithm>

#include "services/usb/usb_service.h"
#include "store/device_state.h"
#include "utils/guarded_future.h"

namespace app {

DeviceViewLogic::DeviceViewLogic(QObject* parent) : QObject(parent) {
    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &DeviceViewLogic::refresh);
}

void DeviceViewLogic::open() {
    // Bumped before anything else, so refreshes still pending from an earlier opening no longer
    // match.
    ++opening_;
    open_ = true;
    // The device is read once at opening; a later change of selection is not followed while the
    // popup is open.
    details_.show(DeviceState::shared().selectedDevice());
    emit openChanged();
    refresh();
    timer_.start();
}

void DeviceViewLogic::close() {
    timer_.stop();
    ++opening_;
    // A second close still stops the timer and bumps opening_, but it emits nothing.
    if (!open_) return;
    open_ = false;
    emit openChanged();
}

void DeviceViewLogic::refresh() {
    DeviceInfoPtr device = details_.device();
    if (!open_ || !device) return;
    const int opening = opening_;
    thenWhileAlive(UsbService::instance().updateDeviceBattery(device), this, [this, opening, device] {
        // Shows the device again only if it is still open, in the same opening and showing the
        // same device object, so the refreshed values are read.
        if (open_ && opening == opening_ && details_.device() == device) details_.show(device);
    });
}

// For example, BottomRight with the anchor (100, 50, 40x30) gives left 140 and top 98, before the
// clamps below.
QPointF DeviceViewLogic::popupPosition(QRectF anchor, DevicePopupPosition position, QSizeF window) {
    const qreal w = kPopupSize.width(), h = kPopupSize.height();
    qreal left = 0, top = 0;
    switch (position) {
    case DevicePopupPosition::BottomRight:
        left = anchor.x() + anchor.width();
        top = anchor.y() + anchor.height() + 18;
        break;
    case DevicePopupPosition::RightBottom:
        left = anchor.x() + anchor.width() + 18;
        top = anchor.y() + anchor.height() - h;
        break;
    case DevicePopupPosition::Left:  // mirrors rightBottom on the anchor's left side, kept on screen
        left = std::max<qreal>(kWindowMargin, anchor.x() - 18 - w);
        top = anchor.y() + anchor.height() - h;
        break;
    }
    if (left + w > window.width() - kWindowMargin) left = window.width() - w - kWindowMargin;
    if (top + h > window.height() - kWindowMargin) top = window.height() - h - kWindowMargin;
    // The top clamp runs last, so a window shorter than the popup plus both margins puts the top
    // at the margin.
    if (top < kWindowMargin) top = kWindowMargin;
    return {left, top};
}

DevicePopupPosition DeviceViewLogic::railPosition(qreal anchorLeft, qreal entryWidth, qreal windowWidth) {
    // For example, anchorLeft 800, entryWidth 100 and windowWidth 1100 give 1160 > 1100, so Left.
    return anchorLeft + entryWidth + 260 > windowWidth ? DevicePopupPosition::Left : DevicePopupPosition::RightBottom;
}

}  // namespace app
