#pragma once
// Frames at most at the display's refresh rate. Qt Quick's software renderer draws a frame as soon
// as one is asked for: on X11 nothing paces it (with OpenGL the swap waits for the display), so an
// animation that asks for its next frame from the one it draws (the busy indicator of Qt Quick
// Controls) draws as fast as a core allows, 100 to 185 frames a second, and animations on Qt's
// 16 ms timer a few more than the display shows. The pacer holds a window's update request that
// comes within one refresh interval of the window's last frame until that interval is over; a
// request after a quiet moment passes at once.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QQuickWindow;

namespace host {

class FramePacer : public QObject {
public:
    // Paces `window` (and goes with it).
    explicit FramePacer(QQuickWindow* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 intervalNs() const;

    // The window as the event filter sees it: its events come also while it is destroyed, when it
    // is a QQuickWindow no more.
    const QObject* watched_;
    QPointer<QQuickWindow> window_;
    QElapsedTimer sinceFrame_;  // from the start of the window's last frame
    QTimer held_;               // a request held until the interval is over
};

// Paces `window` where nothing else does: drawn by the software renderer on X11.
void paceFramesWhereUnsynced(QQuickWindow* window);

}  // namespace host
