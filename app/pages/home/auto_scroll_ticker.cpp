/*
 * Drives the marquee with two timers. A repeating tick advances the position by the measured
 * elapsed time. A single-shot rest at the wrap point then returns the position to 0. Hover and the
 * rest both freeze the ticks, and leaving either restarts sinceLast_ so the frozen time is
 * skipped.
 */
#include "auto_scroll_ticker.h"

namespace app {

AutoScrollTicker::AutoScrollTicker(QObject* parent) : QObject(parent) {
    timer_.setInterval(kScrollIntervalMs);
    // Measured time keeps the speed steady under timer jitter: a 20 ms gap moves 20/1000 × 40 =
    // 0.8 px.
    connect(&timer_, &QTimer::timeout, this, [this] { tick(sinceLast_.restart()); });
    wrapPause_.setSingleShot(true);
    wrapPause_.setInterval(kPauseDurationMs);
    connect(&wrapPause_, &QTimer::timeout, this, &AutoScrollTicker::endWrapPause);
}

void AutoScrollTicker::setActive(bool on) {
    if (on == active_) return;
    active_ = on;
    timer_.stop();
    wrapPause_.stop();
    pausedAtWrap_ = false;
    // Any change of active resets the rest and returns the position to 0.
    setPosition(0);
    if (on) {
        sinceLast_.start();
        timer_.start();
    }
    emit activeChanged();
}

void AutoScrollTicker::setHovered(bool on) {
    if (on == hovered_) return;
    hovered_ = on;
    // Time under the pointer is not made up.
    if (!on) sinceLast_.restart();
    emit hoveredChanged();
}

void AutoScrollTicker::tick(qint64 elapsedMs) {
    if (!active_ || hovered_ || pausedAtWrap_) return;
    const qreal next = position_ + elapsedMs / 1000.0 * kScrollSpeed;
    // With rowWidth 200, the wrap happens once the next position reaches 230. The position stays
    // at its last value below that during the rest.
    if (next >= rowWidth_ + kGap) {
        pausedAtWrap_ = true;
        // Announces pausedAtWrap, which shares this notify signal.
        emit positionChanged();
        wrapPause_.start();
        return;
    }
    setPosition(next);
}

void AutoScrollTicker::endWrapPause() {
    if (!pausedAtWrap_) return;
    pausedAtWrap_ = false;
    sinceLast_.restart();
    setPosition(0);
    // Emitted again because setPosition emits nothing when the position was already 0, and
    // pausedAtWrap has still changed.
    emit positionChanged();
}

void AutoScrollTicker::setPosition(qreal value) {
    if (value == position_) return;
    position_ = value;
    emit positionChanged();
}

}  // namespace app
