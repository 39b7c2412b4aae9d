#pragma once
// Follows a playing player's position for a screen that shows only some of it: the screen says
// when what it shows next changes (the next sentence boundary, the next whole second), and the
// follower reads the position then, once, instead of at the display's pace. Jumps the player
// reports (a seek, a pause, a rate change) pass straight on.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace app {

class DetailAudioPlayer;

class PositionFollower : public QObject {
    Q_OBJECT
public:
    // The first moment after `ms` at which the screen shows something else.
    using NextMoment = std::function<qint64(qint64 ms)>;

    PositionFollower(DetailAudioPlayer& player, NextMoment nextMoment, QObject* parent = nullptr);

    // Wake-ups of the timer, for tests.
    int wakeUps() const { return wakeUps_; }

signals:
    // The position to show.
    void moved(qint64 ms);

private:
    void report(qint64 ms);
    void wake();
    void arm(qint64 from);

    DetailAudioPlayer& player_;
    NextMoment nextMoment_;
    QTimer timer_;
    qint64 target_ = -1;
    qint64 lastWake_ = -1;
    int wakeUps_ = 0;
};

}  // namespace app
