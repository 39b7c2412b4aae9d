/*
 * Counts from 60 to 0 on a QTimer whose period is read from a process-wide setting each time
 * start() runs, signalling every step through valueChanged.
 */
#include "sms_countdown.h"

namespace app {

namespace {
int& tickMs() {
    static int ms = 1000;
    return ms;
}
}  // namespace

SmsCountdown::SmsCountdown(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &SmsCountdown::tick);
}

QString SmsCountdown::label(int countdown, bool codeRequested) {
    if (countdown >= 1) return QString::number(countdown) + QLatin1Char('s');
    return codeRequested ? QStringLiteral("重新获取") : QStringLiteral("发送验证码");
}

void SmsCountdown::setTickMs(int ms) { tickMs() = ms; }

void SmsCountdown::start() {
    timer_.stop();
    value_ = kSeconds;
    emit valueChanged();
    timer_.start(tickMs());
}

void SmsCountdown::stop() { timer_.stop(); }

void SmsCountdown::tick() {
    if (value_ > 0) {
        --value_;
        emit valueChanged();
    }
    // Stops the timer once the value reaches 0, also when tick() is called by hand after the end.
    if (value_ < 1) timer_.stop();
}

}  // namespace app
