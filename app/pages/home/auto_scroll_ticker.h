#pragma once
// The motion of a card's chip marquee: every 16 ms the position moves on by the time elapsed at
// 40 px a second; when it reaches one row of chips plus the 30 px gap it rests 1 s and jumps back
// to 0. It stands still while hovered and does not make up that time afterwards.
#include <QElapsedTimer>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

namespace app {

class AutoScrollTicker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(qreal rowWidth MEMBER rowWidth_)
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(qreal position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool pausedAtWrap READ pausedAtWrap NOTIFY positionChanged)

public:
    static constexpr int kScrollIntervalMs = 16;
    static constexpr qreal kScrollSpeed = 40;  // px a second
    static constexpr int kPauseDurationMs = 1000;
    static constexpr qreal kGap = 30;

    explicit AutoScrollTicker(QObject* parent = nullptr);

    bool active() const { return active_; }
    // Starts (from position 0) or stops the ticks.
    void setActive(bool on);
    bool hovered() const { return hovered_; }
    void setHovered(bool on);
    qreal position() const { return position_; }
    bool pausedAtWrap() const { return pausedAtWrap_; }

    // One tick with `elapsedMs` since the last (the timer passes the measured time).
    void tick(qint64 elapsedMs);
    // The end of the rest at the wrap point.
    void endWrapPause();

signals:
    void activeChanged();
    void hoveredChanged();
    void positionChanged();

private:
    void setPosition(qreal value);

    QTimer timer_;
    QTimer wrapPause_;
    QElapsedTimer sinceLast_;
    bool active_ = false;
    bool hovered_ = false;
    bool pausedAtWrap_ = false;
    qreal rowWidth_ = 0;
    qreal position_ = 0;
};

}  // namespace app
