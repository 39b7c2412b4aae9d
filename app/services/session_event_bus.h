#pragma once
#include <QObject>

namespace app {

// The session-expired notice. Every notify reaches every watcher, also when already expired.
class SessionEventBus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSessionExpired READ isSessionExpired NOTIFY isSessionExpiredChanged)
public:
    bool isSessionExpired() const { return expired_; }
    void notifySessionExpired() {
        expired_ = true;
        emit isSessionExpiredChanged(expired_);
    }

signals:
    void isSessionExpiredChanged(bool value);

private:
    bool expired_ = false;
};

}  // namespace app
