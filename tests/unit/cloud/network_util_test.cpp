// The network probe with loopback hosts, and the network type on a sysfs fixture.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include "utils/network_util.h"

using app::NetworkProbeEnvironment;
using app::NetworkUtil;

namespace {
// The environment is reset before returning, so a failed case does not leave its hosts or program
// in place for the next test.
bool probe(const NetworkProbeEnvironment& env) {
    NetworkUtil::setEnvironment(env);
    QFuture<bool> answer = NetworkUtil::isNetworkAvailable();
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 10000));
    NetworkUtil::resetEnvironment();
    return answer.result();
}

NetworkProbeEnvironment withHosts(QStringList hosts) {
    NetworkProbeEnvironment env = NetworkUtil::defaultEnvironment();
    env.hosts = std::move(hosts);
    // Reporting a non-loopback address leaves the ping results to decide the answer.
    env.hasNonLoopbackAddress = [] { return true; };
    return env;
}
}  // namespace

TEST(NetworkProbe, Answers) {
    struct Case {
        const char* name;
        NetworkProbeEnvironment env;
        bool expected;
    };
    NetworkProbeEnvironment onlyLoopback = withHosts({"127.0.0.1", "127.0.0.1"});
    // Both hosts would answer, yet the answer is false, so the interface check alone can decide
    // the result.
    onlyLoopback.hasNonLoopbackAddress = [] { return false; };
    NetworkProbeEnvironment noPing = withHosts({"127.0.0.1", "127.0.0.1"});
    noPing.pingProgram = "/nonexistent/ping";
    // A ping that never answers: the time-out decides.
    NetworkProbeEnvironment hanging = withHosts({"127.0.0.1", "127.0.0.1"});
    hanging.pingProgram = "sleep";
    hanging.pingArguments = [](const QString&) { return QStringList{"30"}; };
    // 300 ms is far below both sleep's 30 seconds and probe's 10-second wait, so only the probe's
    // own time-out can end this case.
    hanging.timeoutMs = 300;
    const Case cases[] = {
        {"two loopback hosts", withHosts({"127.0.0.1", "127.0.0.2"}), true},
        {"one unresolvable host, one that answers", withHosts({"host.invalid", "127.0.0.1"}), true},
        {"both unresolvable", withHosts({"a.invalid", "b.invalid"}), false},
        {"only the loopback interface", onlyLoopback, false},
        {"ping cannot start", noPing, false},
        {"time-out", hanging, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probe(c.env), c.expected);
    }
}

TEST(NetworkType, FromSysClassNet) {
    struct Interface {
        const char* name;
        bool device;
        const char* type;
        bool wireless;
    };
    struct Case {
        const char* name;
        QList<Interface> interfaces;
        const char* expected;
    };
    // Interfaces without a device folder are not counted, so lo and docker0 give "unknown"; when
    // both kinds are present, "wireless" wins.
    const Case cases[] = {
        {"wired only", {{"lo", false, "772", false}, {"eth0", true, "1", false}}, "wired"},
        {"wired and wireless", {{"eth0", true, "1", false}, {"wlan0", true, "1", true}}, "wireless"},
        {"virtual only", {{"lo", false, "772", false}, {"docker0", false, "1", false}}, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        for (const Interface& i : c.interfaces) {
            QDir dir(root.filePath(i.name));
            QDir().mkpath(dir.path());
            if (i.device) QDir().mkpath(dir.filePath("device"));
            if (i.wireless) QDir().mkpath(dir.filePath("wireless"));
            QFile type(dir.filePath("type"));
            ASSERT_TRUE(type.open(QIODevice::WriteOnly));
            type.write(i.type);
        }
        NetworkProbeEnvironment env = NetworkUtil::defaultEnvironment();
        env.sysClassNet = root.path();
        NetworkUtil::setEnvironment(env);
        EXPECT_EQ(NetworkUtil::getNetworkType(), c.expected);
        NetworkUtil::resetEnvironment();
    }
}

TEST(NetworkProbe, TheOtherPingIsEndedWhenTheAnswerIsKnown) {
    QTemporaryDir dir;
    // A stand-in ping: "fast" succeeds at once, anything else writes its pid and waits.
    const QString script = dir.filePath("ping.sh");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The fast branch sleeps 0.2 seconds, which gives the slow branch time to write its pid; exec
    // keeps that pid for the sleeping process.
    f.write("#!/bin/sh\n[ \"$1\" = fast ] && sleep 0.2 && exit 0\necho $$ > \"$2\"\nexec sleep 30\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    NetworkProbeEnvironment env = withHosts({"slow", "fast"});
    env.pingProgram = script;
    const QString pidFile = dir.filePath("slow.pid");
    // The script reads the host as $1 and the pid file as $2.
    env.pingArguments = [pidFile](const QString& host) { return QStringList{host, pidFile}; };
    EXPECT_TRUE(probe(env));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t slow = pid_t(pid.readAll().trimmed().toInt());
    ASSERT_GT(slow, 0);
    // kill with signal 0 fails once the process is gone; a two-second wait shows the probe ended
    // the slow ping after the fast one answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kill(slow, 0) != 0; }, 2000)) << "the slow ping still runs";
}
