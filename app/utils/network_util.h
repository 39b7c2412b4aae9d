#pragma once
// Is the internet reachable, and what kind of network does the computer have.
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>

namespace app {

// What the probe reads and runs; tests replace it.
struct NetworkProbeEnvironment {
    QStringList hosts;  // the build's two probe hosts
    QString pingProgram = QStringLiteral("ping");
    // Linux ping: one echo request, its -W reply wait in whole seconds.
    std::function<QStringList(const QString&)> pingArguments = [](const QString& host) {
        return QStringList{"-c", "1", "-W", "2", host};
    };
    int timeoutMs = 3000;
    // True when some interface has an address that is not loopback.
    std::function<bool()> hasNonLoopbackAddress;
    QString sysClassNet = QStringLiteral("/sys/class/net");
};

class NetworkUtil {
public:
    // True as soon as one ping succeeds; false when every ping failed or the time-out passed, and at
    // once (without pinging) when no interface has a non-loopback address. The pings still running
    // are killed when the answer is known. Never fails.
    static QFuture<bool> isNetworkAvailable();
    // "wireless" when a wireless interface exists, else "wired" for a physical Ethernet one, else "unknown".
    static QString getNetworkType();

    static NetworkProbeEnvironment defaultEnvironment();
    static void setEnvironment(const NetworkProbeEnvironment& environment);
    static void resetEnvironment();
};

}  // namespace app
