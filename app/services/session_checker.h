#pragma once
// Asks the account service every 30 s whether the session is still valid and ends it once when the
// service answers "020002". A tick is skipped while a check is in flight; an answer for a session
// that has been replaced or cleared meanwhile is ignored.
#include <QObject>
#include <QTimer>
#include <functional>

namespace app {

class SessionChecker : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kExpiredCode = "020002";
    static SessionChecker& instance();

    // Starts the periodic check, replacing a running one.
    void start();
    bool isRunning() const { return timer_.isActive(); }

    // Tests: the period and the pause between the notice and the clearing.
    void setIntervalMs(int ms) { intervalMs_ = ms; }
    void setExpiryPauseMs(int ms) { pauseMs_ = ms; }
    // Stops the copies to the recorder on expiry; the logout runs the same action.
    void setAbortTransfers(std::function<void()> abort) { abortTransfers_ = std::move(abort); }
    void abortTransfers() const {
        if (abortTransfers_) abortTransfers_();
    }

signals:
    void expired();

private:
    SessionChecker() = default;
    void tick();
    void expire();

    QTimer timer_;
    int intervalMs_ = 30000;
    int pauseMs_ = 300;
    bool inFlight_ = false;
    bool expiring_ = false;
    quint64 generation_ = 0;  // bumped by every start
    std::function<void()> abortTransfers_;
};

}  // namespace app
