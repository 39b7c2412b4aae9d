/*
 * Asks logind over the system bus for an "idle:sleep" inhibitor in "block" mode and keeps the
 * descriptor it returns. The lock lasts while that descriptor is open. No bus or a refused call is
 * only logged, and leaves inhibiting() false.
 */
#include "process_activity.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "logger/logger.h"

namespace host {

ProcessActivity::ProcessActivity(const QString& reason) : reason_(reason) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        Logger::shared().warningWithTag("background_activity_factory",
                                        "no system bus: the system may sleep during: " + reason.toStdString());
        return;
    }
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", bus);
    // Only a valid reply carries a descriptor; on failure fd_ stays invalid.
    QDBusReply<QDBusUnixFileDescriptor> reply = manager.call("Inhibit", "idle:sleep", "Tallivox", reason, "block");
    if (reply.isValid())
        fd_ = reply.value();
    else
        Logger::shared().warningWithTag("background_activity_factory",
                                        "inhibitor not granted: " + reply.error().message().toStdString());
}

ProcessActivity::~ProcessActivity() = default;  // closing the descriptor ends the inhibitor

}  // namespace host
