#pragma once
// Keeps the system from idle-sleeping while held: a logind "idle:sleep" inhibitor lock over the
// system bus. Without a system bus the hold only logs a warning.
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace host {

class ProcessActivity {
public:
    explicit ProcessActivity(const QString& reason);
    ~ProcessActivity();  // releases the inhibitor
    ProcessActivity(const ProcessActivity&) = delete;
    ProcessActivity& operator=(const ProcessActivity&) = delete;

    const QString& reason() const { return reason_; }
    bool inhibiting() const { return fd_.isValid(); }

private:
    QString reason_;
    QDBusUnixFileDescriptor fd_;
};

}  // namespace host
