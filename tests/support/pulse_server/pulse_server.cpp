/*
 * Runs a pulseaudio daemon as a child process inside a fresh temporary folder and talks to it only
 * through pactl. start writes a startup script naming the socket, a null sink and a sine source,
 * then launches the daemon with HOME and the XDG folders redirected into that folder. It then
 * exports PULSE_SERVER and polls until the socket exists and pactl answers. Each query or control
 * method spawns one pactl run, which inherits PULSE_SERVER and so reaches this daemon. stop ends
 * the daemon and clears the variable, and the destructor calls stop.
 */
#include "pulse_server.h"

#include <sched.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <cmath>
#include <cstdlib>

namespace testing_support {

PulseServer::PulseServer() = default;

PulseServer::~PulseServer() { stop(); }

// Empty until start has created dir_, so calling this before start gives an empty path.
QString PulseServer::socketPath() const { return dir_ ? QDir(dir_->path()).filePath("native") : QString(); }

QString PulseServer::logText() const {
    QFile log(QDir(dir_->path()).filePath("pulse.log"));
    // Only the last 4000 bytes of the daemon's stderr log are kept, so error messages built from
    // it stay short; empty when the log cannot be opened.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll().right(4000)) : QString();
}

bool PulseServer::start(QString* error, bool allowModuleLoading) {
    // A short folder keeps the socket path within the system's limit.
    dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tvpa-XXXXXX"));
    if (!dir_->isValid()) {
        *error = "cannot create the server folder";
        return false;
    }
    QDir root(dir_->path());
    root.mkpath("run");
    root.mkpath("config");
    // Restricts the runtime folder to its owner (mode 0700), as the XDG runtime-folder convention
    // expects.
    QFile::setPermissions(root.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QFile script(root.filePath("server.pa"));
    if (!script.open(QIODevice::WriteOnly)) {
        *error = "cannot write the server script";
        return false;
    }
    // auth-anonymous lets clients connect without a cookie, %1 puts the socket inside the
    // temporary folder, and %2 takes speakersRate_, so a rate set after start applies only from
    // the next start.
    script.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                "load-module module-null-sink sink_name=speakers rate=%2 channels=2 "
                                "sink_properties=device.description=Speakers\n"
                                "load-module module-sine-source source_name=microphone rate=48000 frequency=440\n"
                                "set-default-sink speakers\n"
                                "set-default-source microphone\n")
                     .arg(socketPath())
                     .arg(speakersRate_)
                     .toUtf8());
    script.close();

    // Redirects HOME and the XDG folders into the temporary folder so the daemon touches no user
    // configuration, and drops any inherited PULSE_SERVER from the child's environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.path());
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.remove("PULSE_SERVER");
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(QProcess::nullDevice());
    // stderr goes to pulse.log, which logText reads back when a start fails.
    process_.setStandardErrorFile(root.filePath("pulse.log"));
    // Works as root too: a per-user server is allowed there, it only warns.
    QStringList arguments{"-n",
                          "--daemonize=no",
                          "--exit-idle-time=-1",
                          "--use-pid-file=no",
                          "--system=false",
                          "--disallow-exit",
                          "--log-target=stderr",
                          "-F",
                          script.fileName()};
    if (!allowModuleLoading) arguments << "--disallow-module-loading";
    // -n skips the default configuration script, so only the modules in server.pa load;
    // --exit-idle-time=-1 keeps an idle daemon running for the whole test.
    process_.start("pulseaudio", arguments);
    if (!process_.waitForStarted(10000)) {
        *error = "pulseaudio did not start: " + process_.errorString();
        return false;
    }
    // Set in this process's own environment, so every pactl child and any PulseAudio client the
    // test opens afterwards connects to this server; stop removes it again.
    setenv("PULSE_SERVER", qPrintable("unix:" + socketPath()), 1);

    // waitForStarted only shows that the executable launched. The loop polls every 20 ms for up to
    // 30 s until a pactl info round trip succeeds, and fails early with the log if the daemon
    // exits.
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (process_.state() != QProcess::Running) {
            *error = "pulseaudio stopped: " + logText();
            return false;
        }
        // Checking the socket file first avoids spawning pactl every 20 ms before the daemon has
        // even created it.
        if (QFile::exists(socketPath()) && pactl({"info"})) return true;
        QThread::msleep(20);
    }
    *error = "pulseaudio did not answer: " + logText();
    return false;
}

void PulseServer::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // A daemon that ignores the terminate signal for 10 s is killed.
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Cleared even when no daemon was running, so the environment no longer points at this
    // server's socket.
    unsetenv("PULSE_SERVER");
}

// Each call runs one pactl process and blocks for up to 20 s. A timeout, crash or nonzero exit all
// give nothing, and the process is killed in case it is still running. Output is trimmed, so
// one-line answers such as a sink name come back bare.
std::optional<QString> PulseServer::pactl(const QStringList& arguments) const {
    QProcess p;
    p.start("pactl", arguments);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return std::nullopt;
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString PulseServer::defaultSink() const { return pactl({"get-default-sink"}).value_or(QString()); }
QString PulseServer::defaultSource() const { return pactl({"get-default-source"}).value_or(QString()); }

QStringList PulseServer::sinkNames() const {
    QStringList names;
    // Each line of the short listing is tab-separated with the sink name in the second field; a
    // failed pactl gives an empty list.
    for (const QString& line : pactl({"list", "short", "sinks"}).value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split('\t');
        if (fields.size() > 1) names << fields[1];
    }
    return names;
}

std::optional<int> PulseServer::sinkRate(const QString& sink) const {
    // "1\tname\tmodule-null-sink.c\ts16le 2ch 48000Hz\tRUNNING"
    for (const QString& line : pactl({"list", "short", "sinks"}).value_or(QString()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        // The fourth field holds the sample spec, and the pattern takes the number before Hz, so
        // "s16le 2ch 48000Hz" gives 48000.
        if (fields.size() < 4 || fields[1] != sink) continue;
        auto match = QRegularExpression(R"((\d+)Hz)").match(fields[3]);
        if (match.hasMatch()) return match.captured(1).toInt();
    }
    return std::nullopt;
}

std::optional<double> PulseServer::sinkVolume(const QString& sink) const {
    auto out = pactl({"get-sink-volume", sink});
    if (!out) return std::nullopt;
    // "Volume: front-left: 52429 /  80% / ..."
    auto match = QRegularExpression(R"(:\s*(\d+)\s*/)").match(*out);
    if (!match.hasMatch()) return std::nullopt;
    // PulseAudio's normal volume is 65536, so a raw value of 52429 gives 0.8.
    return match.captured(1).toDouble() / 65536.0;
}

bool PulseServer::setSinkVolume(const QString& sink, double volume) const {
    // The inverse of sinkVolume: 0.8 becomes lround(52428.8) = 52429, the raw value pactl takes.
    return pactl({"set-sink-volume", sink, QString::number(std::lround(volume * 65536.0))}).has_value();
}

}  // namespace testing_support

namespace testing_support {

bool PulseServer::wakeSink(const QString& sink) const {
    // Suspends and then resumes the sink; the resume runs only when the suspend succeeded.
    return pactl({"suspend-sink", sink, "1"}).has_value() && pactl({"suspend-sink", sink, "0"}).has_value();
}

bool PulseServer::raiseThreads(const QString& threadName) const {
    // The priority the server's sinks run at (its default realtime-priority).
    sched_param priority{};
    priority.sched_priority = 5;
    bool raised = false;
    // Each daemon thread is a directory under /proc/<pid>/task named by its thread id, and its
    // comm file holds the thread name.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process_.processId());
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + "/" + task + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != threadName) continue;
        // Every matching thread is tried, even after one has succeeded; the result is true when
        // any of them switched to round-robin real-time scheduling.
        raised = sched_setscheduler(pid_t(task.toLongLong()), SCHED_RR, &priority) == 0 || raised;
    }
    return raised;
}

}  // namespace testing_support
