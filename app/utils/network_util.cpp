/*
 * Decides whether the internet is reachable by running pings in parallel under a deadline, and
 * classifies the network by reading sysfs. A process-wide environment, first filled by
 * defaultEnvironment, supplies the hosts, the ping command, the deadline and the sysfs root. Each
 * call reads the environment anew, so setEnvironment affects later calls only. Each probe is a
 * self-deleting Probe object that settles a shared promise once and then kills any ping still
 * running.
 */
#include "network_util.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTimer>
#include <memory>

#include "build_settings.h"

namespace app {
namespace {
NetworkProbeEnvironment& environment() {
    static NetworkProbeEnvironment env = NetworkUtil::defaultEnvironment();
    return env;
}

// One probe: the pings and the deadline; answers once, then ends the children and itself.
class Probe : public QObject {
public:
    // pending_ counts the pings that have not reported yet. The timer and the processes are
    // children of this object, so deleting it ends them.
    Probe(const NetworkProbeEnvironment& env, std::shared_ptr<QPromise<bool>> promise) : promise_(std::move(promise)) {
        pending_ = env.hosts.size();
        QTimer::singleShot(env.timeoutMs, this, [this] { answer(false); });
        for (const QString& host : env.hosts) {
            auto* ping = new QProcess(this);
            ping->setProgram(env.pingProgram);
            ping->setArguments(env.pingArguments(host));
            ping->setStandardOutputFile(QProcess::nullDevice());
            ping->setStandardErrorFile(QProcess::nullDevice());
            // A non-zero exit code or a crash counts as a failure. Example with two hosts: the
            // first fails, leaving pending_ at 1; the second succeeds and answers true.
            connect(ping, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
                finished(status == QProcess::NormalExit && code == 0);
            });
            connect(ping, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
                // Only FailedToStart is counted here because a crash also emits finished, so
                // counting it here as well would decrement twice.
                if (error == QProcess::FailedToStart) finished(false);
            });
            pings_ << ping;
            ping->start();
        }
        // An empty host list answers false at once, instead of waiting for the deadline.
        if (pending_ == 0) answer(false);
    }

private:
    // The first success answers true at once; false comes only after every ping has reported
    // failure.
    void finished(bool success) {
        --pending_;
        if (success)
            answer(true);
        else if (pending_ <= 0)
            answer(false);
    }
    // The guard makes answer run once, whichever of the timer, a success or the last failure comes
    // first. Disconnecting before kill keeps the resulting finished signals from reaching this
    // object. waitForFinished may block for up to one second per ping. deleteLater defers deletion
    // because answer can run inside a child's signal.
    void answer(bool value) {
        if (answered_) return;
        answered_ = true;
        promise_->addResult(value);
        promise_->finish();
        for (QProcess* ping : pings_) {
            ping->disconnect(this);
            if (ping->state() != QProcess::NotRunning) {
                ping->kill();
                ping->waitForFinished(1000);
            }
        }
        deleteLater();
    }

    std::shared_ptr<QPromise<bool>> promise_;
    QList<QProcess*> pings_;
    int pending_ = 0;
    bool answered_ = false;
};

// Interfaces that are down are skipped, and so are null and loopback addresses.
bool anyNonLoopbackAddress() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : i.addressEntries())
            if (!entry.ip().isLoopback() && !entry.ip().isNull()) return true;
    }
    return false;
}
}  // namespace

NetworkProbeEnvironment NetworkUtil::defaultEnvironment() {
    NetworkProbeEnvironment env;
    env.hosts = {build_settings::kProbeHost1, build_settings::kProbeHost2};
    env.hasNonLoopbackAddress = anyNonLoopbackAddress;
    return env;
}

void NetworkUtil::setEnvironment(const NetworkProbeEnvironment& env) { environment() = env; }
void NetworkUtil::resetEnvironment() { environment() = defaultEnvironment(); }

QFuture<bool> NetworkUtil::isNetworkAvailable() {
    // The promise is shared with Probe, which settles it after this function has returned.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const NetworkProbeEnvironment& env = environment();
    // An unset check function counts as no address, so the answer is false without pinging.
    if (!env.hasNonLoopbackAddress || !env.hasNonLoopbackAddress()) {
        promise->addResult(false);
        promise->finish();
        return promise->future();
    }
    new Probe(env, promise);  // deletes itself after answering
    return promise->future();
}

QString NetworkUtil::getNetworkType() {
    QDir root(environment().sysClassNet);
    bool wired = false;
    // The first wireless interface answers at once, even when a wired one was seen earlier in the
    // listing.
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString path = root.filePath(name);
        if (QFile::exists(path + "/wireless") || QFile::exists(path + "/phy80211")) return QStringLiteral("wireless");
        QFile type(path + "/type");
        // A physical (backed by a device) Ethernet interface (ARPHRD_ETHER = 1).
        if (QFile::exists(path + "/device") && type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "1")
            wired = true;
    }
    return wired ? QStringLiteral("wired") : QStringLiteral("unknown");
}

}  // namespace app
