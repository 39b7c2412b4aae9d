// The Tallivox program as a user starts it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "loaded_machine.h"
#include "private_x_server.h"
#include "small_disk.h"
#include "temp_home.h"

using testing_support::kLoadedMachineWaitMs;
using testing_support::waitUntil;

namespace {

// A started Tallivox whose standard error is kept: the test reads it through said(), and a test
// that failed prints all of it when the process goes (a sanitizer's report at the program's exit
// would otherwise show only as its exit code).
class Launch : public QProcess {
public:
    QByteArray said() {
        heard_ += readAllStandardError();
        return heard_;
    }
    void started() { pids_ << QString::number(processId()); }
    // Where the program's activation socket listens, as it says once it does (a leading "@" marks
    // a name in the abstract namespace); empty until then.
    QString activationSocket() {
        out_ += readAllStandardOutput();
        for (const QByteArray& line : out_.split('\n'))
            if (line.startsWith("activation socket ")) return QFile::decodeName(line.mid(18));
        return {};
    }
    QString waitForActivationSocket() {
        QString address;
        waitUntil([&] { return !(address = activationSocket()).isEmpty() || state() == QProcess::NotRunning; },
                  kLoadedMachineWaitMs);
        return address;
    }
    ~Launch() override {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(10000);
        }
        said();
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "--- Tallivox (process %s) said on standard error:\n%s\n--- end of Tallivox's words\n",
                         qPrintable(pids_.join(", then ")), heard_.isEmpty() ? "(nothing)" : heard_.constData());
    }

private:
    QByteArray heard_;
    QByteArray out_;
    QStringList pids_;
};

// An abstract socket name taken without listening on it, as by a program that bound it and hung:
// a connection to it is refused.
class TakenSocketName {
public:
    explicit TakenSocketName(const QString& name) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(name);
        const size_t length = std::min(size_t(bytes.size()), sizeof(address.sun_path) - 1);
        std::memcpy(address.sun_path + 1, bytes.constData(), length);
        // The name's own bytes after the leading zero, no padding: as the system lists it.
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), size) == 0;
    }
    ~TakenSocketName() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

// The program's start and its exit (where a sanitizer build checks for leaks) take seconds under
// the sanitizers on a busy machine: the waits for them are long, and end as soon as they are met.
struct Program : ::testing::Test {
    QString home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    void SetUp() override {
        home = testing_support::temporaryHome() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* sub : {"config", "data", "run"}) QDir().mkpath(home + "/" + sub);
        QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_RUNTIME_DIR", home + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TALLIVOX_REPORT_ACTIVATION_SOCKET", "1");
    }
    // A folder of `name` plus `length` letters under the home: too long for a socket's path in it.
    QString longFolder(const QString& name, int length) {
        const QString folder = home + "/" + name + "/" + QString(length, name[0]);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return folder;
    }
    void start(Launch& p) {
        p.setProcessEnvironment(env);
        p.start(QString(qgetenv("TALLIVOX_BIN_DIR")) + "/Tallivox", QStringList());
        ASSERT_TRUE(p.waitForStarted());
        p.started();
    }
    QString support() const { return home + "/data/Tallivox"; }
    void enableLogs() {
        QDir().mkpath(support() + "/database");
        QFile f(support() + "/database/flag.json");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"log_enable": 1})");
    }
    // Every desktop log in `logs` is named for a day from `firstDay` to today (a run may cross
    // midnight), and there is one.
    static void expectDayLogsSince(const QString& logs, const QDate& firstDay) {
        QStringList days;
        for (QDate day = firstDay; day <= QDate::currentDate(); day = day.addDays(1))
            days << "desktop_" + day.toString("yyyy-MM-dd") + ".log";
        const QStringList files = QDir(logs).entryList({"desktop_*"}, QDir::Files);
        EXPECT_FALSE(files.isEmpty());
        for (const QString& file : files)
            EXPECT_TRUE(days.contains(file)) << qPrintable(file) << " is not one of " << qPrintable(days.join(", "));
    }
    QString readLogs(const QString& prefix) {
        QString all;
        for (const QString& name : QDir(support() + "/logs").entryList({prefix + "*.log"}, QDir::Files)) {
            QFile f(support() + "/logs/" + name);
            if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
};

}  // namespace

TEST_F(Program, WritesBothLogsAndAnInterruptExitsWithZero) {
    enableLogs();
    Launch p;
    start(p);
    // The start-up loads the whole interface before the log reaches its file: in a sanitizer build
    // on a busy machine that alone can take longer than 15 seconds.
    ASSERT_TRUE(waitUntil([&] { return readLogs("desktop_").contains("MonitorService started"); }, 60000))
        << p.said().constData();
    EXPECT_TRUE(readLogs("desktop_").contains("[INFO] main: ===="));
    EXPECT_TRUE(readLogs("native_").contains("[native_application_factory] [INFO] init. logPath: "));
    // The resource monitor's first line comes after its 5-second period.
    EXPECT_TRUE(waitUntil([&] { return readLogs("monitor").contains("MB | CPU: "); }, 60000));
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// On X11 without a graphics processor (a private Xvfb: OpenGL there is Mesa's software rasteriser)
// the window is drawn by Qt Quick's software renderer, and the OpenGL driver asked to decide that
// is not in the program: none of its libraries is mapped once the first page is on screen (the
// OpenGL renderer would have loaded it to draw).
TEST_F(Program, OnX11WithASoftwareOpenGlNoOpenGlDriverStaysInTheProgram) {
    testing_support::PrivateXServer x;
    const std::optional<QString> display = x.start();
    if (!display) GTEST_SKIP() << "Xvfb could not start";
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", *display);
    env.insert("TALLIVOX_REPORT_FIRST_FRAME", "1");
    env.remove("QT_QUICK_BACKEND");
    env.remove("QSG_RHI_BACKEND");
    Launch p;
    start(p);
    QByteArray said;
    ASSERT_TRUE(waitUntil(
        [&] {
            said += p.readAllStandardOutput();
            return said.contains("first frame") || p.state() == QProcess::NotRunning;
        },
        60000));
    ASSERT_TRUE(said.contains("first frame")) << p.said().constData();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Quick.so")) << "the program's own map";
    for (const char* driver : {"_dri.so", "libgallium", "libLLVM", "libGLX_mesa"})
        EXPECT_FALSE(mapped.contains(driver)) << driver << " is mapped";
    ::kill(pid_t(p.processId()), SIGTERM);
    EXPECT_TRUE(p.waitForFinished(60000));
}

// An interrupt while the library still starts (a Ctrl-C at once, or a test that quits early) ends
// the program in order, as one after the start does.
TEST_F(Program, AnInterruptDuringTheStartEndsTheProgramInOrder) {
    Launch p;
    start(p);
    // The activation socket is the host's first step; the library's start takes seconds more.
    ASSERT_FALSE(p.waitForActivationSocket().isEmpty()) << p.said().constData();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST_F(Program, TerminationEndsTheProgramDespiteTheWindowRefusingToClose) {
    Launch p;
    start(p);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(support() + "/database/flag.json"); }, 60000));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

// Also when the runtime folder's path is too long for a local socket's address (the socket goes
// to a folder of the user's own in the temporary folder), and when that one's is too (the socket
// takes a name in the abstract namespace): a desktop program starts from any folder.
TEST_F(Program, ASecondLaunchHandsOverToTheRunningOne) {
    const QString systemTemp = env.value("TMPDIR");
    const struct {
        const char* name;
        QString runtime;
        QString temp;
        bool abstract;  // the socket must take an abstract name; otherwise any place will do
    } cases[] = {
        {"the runtime folder", home + "/run", systemTemp, false},
        {"a long runtime folder", longFolder("run", 120), systemTemp, false},
        {"long runtime and temporary folders", longFolder("run", 120), longFolder("tmp", 120), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.insert("XDG_RUNTIME_DIR", c.runtime);
        if (c.temp.isEmpty())
            env.remove("TMPDIR");
        else
            env.insert("TMPDIR", c.temp);
        QFile::remove(home + "/config/Tallivox/preferences.json");
        Launch first, second;
        start(first);
        const QString address = first.waitForActivationSocket();
        ASSERT_FALSE(address.isEmpty()) << first.said().constData();
        if (c.abstract) EXPECT_TRUE(address.startsWith('@')) << qPrintable(address);
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(home + "/config/Tallivox/preferences.json"); }, 60000))
            << first.said().constData();
        start(second);
        ASSERT_TRUE(second.waitForFinished(30000));
        const QByteArray said = second.said();
        EXPECT_EQ(second.exitCode(), 0) << said.constData();
        EXPECT_TRUE(said.contains(
            QString("Tallivox already runs (process %1): its window is brought back").arg(first.processId()).toUtf8()))
            << said.constData();
        EXPECT_EQ(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
        EXPECT_FALSE(first.said().contains("cannot bring this window back"));
    }
}

// Two launches at the same moment: one runs, the other hands over and says so.
TEST_F(Program, TwoLaunchesAtOnceLeaveOneRunningAndTheOtherSaysWhyItEnded) {
    Launch a, b;
    start(a);
    start(b);
    ASSERT_TRUE(waitUntil([&] { return a.state() != QProcess::Running || b.state() != QProcess::Running; }, 60000));
    Launch& ended = a.state() != QProcess::Running ? a : b;
    Launch& running = &ended == &a ? b : a;
    ended.waitForFinished(30000);
    const QByteArray said = ended.said();
    EXPECT_EQ(ended.exitCode(), 0) << said.constData();
    EXPECT_TRUE(said.contains(QString("Tallivox already runs (process %1)").arg(running.processId()).toUtf8()))
        << said.constData();
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}

// A socket that cannot listen where it goes: the program runs on and says why a later launch
// cannot reach it, and a later launch ends saying so. A first run shows where that is: a folder of
// the user's own in the temporary folder, which is then a file, or (where the temporary folder's
// path is too long for that) an abstract name, which is then taken.
TEST_F(Program, AFailedListenIsToldAndTheProgramRunsOn) {
    const QString runtime = longFolder("run", 120);
    env.insert("XDG_RUNTIME_DIR", runtime);
    // The test program's own temporary folder is as short as this machine's allows.
    for (const QString& temp : {testing_support::temporaryHome() + "/tmp", longFolder("tmp", 120)}) {
        SCOPED_TRACE(temp.size());
        QDir().mkpath(temp);
        env.insert("TMPDIR", temp);
        QString address;
        {
            Launch scout;
            start(scout);
            address = scout.waitForActivationSocket();
            ASSERT_FALSE(address.isEmpty()) << scout.said().constData();
        }
        std::optional<TakenSocketName> taken;
        if (address.startsWith('@')) {
            taken.emplace(address.mid(1));
            ASSERT_TRUE(taken->bound()) << qPrintable(address);
        } else {
            // The user's own folder in the temporary folder is a file: no socket can go there.
            const QString folder = QFileInfo(address).path();
            ASSERT_TRUE(folder.startsWith(temp + "/")) << qPrintable(address);
            ASSERT_TRUE(QDir(folder).removeRecursively());
            QFile blocker(folder);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        Launch first, second;
        start(first);
        QByteArray said;
        ASSERT_TRUE(waitUntil(
            [&] {
                said = first.said();
                return said.contains("a later launch cannot bring this window back");
            },
            60000))
            << said.constData();
        EXPECT_EQ(first.state(), QProcess::Running);
        start(second);
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 1);
        EXPECT_TRUE(second.said().contains("its window could not be brought back"));
        first.kill();
        first.waitForFinished();
    }
}

TEST_F(Program, AFailedStartUpStepSaysWhyAndStaysToShowIt) {
    QDir().mkpath(home + "/config/Tallivox");
    QFile f(home + "/config/Tallivox/preferences.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{broken");
    f.close();
    Launch p;
    start(p);
    // The reason goes to standard error and the window shows it until the user quits (code 2):
    // the program does not vanish.
    QByteArray errors;
    for (int i = 0; i < 150 && !errors.contains("initPref") && p.state() == QProcess::Running; ++i) {
        p.waitForFinished(100);
        errors = p.said();
    }
    EXPECT_TRUE(errors.contains("Tallivox start-up failed: initPref")) << errors.toStdString();
    EXPECT_FALSE(p.waitForFinished(1000)) << "the program ended without showing why";
    p.kill();
    p.waitForFinished(5000);
}

TEST_F(Program, AQuitWithTheLogOnAFullDiskWritesNoFileWithoutItsDate) {
    enableLogs();
    const QString logs = support() + "/logs";
    QDir().mkpath(logs);
    live_test::SmallDisk disk;
    std::string why;
    if (!disk.mount(logs, "size=1m", &why)) GTEST_SKIP() << why;
    ASSERT_TRUE(disk.fill(0));
    const QDate firstDay = QDate::currentDate();
    Launch p;
    start(p);
    // The start-up's lines stay in the log's buffer: every flush says it could not write them.
    QByteArray errors;
    ASSERT_TRUE(waitUntil(
        [&] {
            errors = p.said();
            return errors.contains("Log write error");
        },
        60000))
        << errors.constData();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    expectDayLogsSince(logs, firstDay);

    // With room again, the next run's lines, its quit's among them, go to the day's file whole.
    ASSERT_TRUE(disk.unfill());
    start(p);
    ASSERT_TRUE(waitUntil([&] { return readLogs("desktop_").contains("MonitorService started"); }, 60000));
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    expectDayLogsSince(logs, firstDay);
    const QString text = readLogs("desktop_");
    EXPECT_TRUE(text.endsWith("\r\n"));
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts))
        EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(INFO|WARNING|ERROR)\] )")
                        .match(line)
                        .hasMatch())
            << qPrintable(line.left(120));
}
