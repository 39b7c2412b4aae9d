#pragma once
// The wait before another SMS code may be requested: 60 down to 0, one step per tick of a periodic
// timer. Tests shorten the tick with setTickMs or step it by hand with tick().
#include <QObject>
#include <QTimer>

namespace app {

class SmsCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int kSeconds = 60;

    explicit SmsCountdown(QObject* parent = nullptr);
    int value() const { return value_; }
    bool running() const { return value_ > 0; }
    // Restarts at 60 and (re)starts the timer.
    void start();
    void stop();
    void tick();

    // The send-code button's label.
    static QString label(int countdown, bool codeRequested);

    // Tests only: the period of every countdown started afterwards.
    static void setTickMs(int ms);

signals:
    void valueChanged();

private:
    QTimer timer_;
    int value_ = 0;
};

}  // namespace app
