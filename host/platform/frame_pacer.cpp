#include "frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

namespace host {

namespace {

constexpr double kFallbackRefreshHz = 60;

}  // namespace

FramePacer::FramePacer(QQuickWindow* window) : QObject(window), watched_(window), window_(window) {
    setObjectName(QStringLiteral("framePacer"));
    held_.setSingleShot(true);
    held_.setTimerType(Qt::PreciseTimer);
    // The held request, once the interval is over; the window may have drawn meanwhile for
    // another reason (an expose), and then the filter holds it again.
    connect(&held_, &QTimer::timeout, this, [this] {
        if (!window_) return;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(window_, &request);
    });
    // Every frame counts, also one that no request started (an expose, a grab).
    connect(
        window, &QQuickWindow::beforeFrameBegin, this, [this] { sinceFrame_.start(); }, Qt::DirectConnection);
    window->installEventFilter(this);
}

qint64 FramePacer::intervalNs() const {
    const QScreen* screen = window_ ? window_->screen() : nullptr;
    const double hz = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : kFallbackRefreshHz;
    return qint64(1e9 / hz);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || watched != watched_ || !sinceFrame_.isValid()) return false;
    const qint64 left = intervalNs() - sinceFrame_.nsecsElapsed();
    if (left <= 0) return false;
    // The request is taken here and sent again once the interval is over; requests meanwhile are
    // the same one.
    if (!held_.isActive()) held_.start(int((left + 999999) / 1000000));
    return true;
}

void paceFramesWhereUnsynced(QQuickWindow* window) {
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const QSGRendererInterface* renderer = window->rendererInterface();
    if (!renderer || renderer->graphicsApi() != QSGRendererInterface::Software) return;
    new FramePacer(window);
}

}  // namespace host
