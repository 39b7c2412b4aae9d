// Where the activation socket goes for runtime and temporary folders of any length, and that only
// this user's processes use it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>

#include "loaded_machine.h"
#include "platform/single_instance.h"
#include "temp_home.h"

using host::ActivationAddress;
using host::SingleInstance;
using testing_support::kLoadedMachineWaitMs;
using testing_support::waitUntil;

namespace {

// What a local socket's address holds: a path of this many bytes, or an abstract name one shorter
// (after its leading zero).
constexpr qsizetype kSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

qsizetype bytesOf(const ActivationAddress& address) {
    return QFile::encodeName(address.name).size() + (address.abstract ? 1 : 0);
}

// A folder's path of `bytes` bytes: "/" and a name of letters.
QString folderOfLength(qsizetype bytes, char letter) { return "/" + QString(bytes - 1, QChar(letter)); }

enum class Place { Folder, Abstract };
Place placeOf(const ActivationAddress& address, const QString& folder) {
    if (address.abstract) return Place::Abstract;
    EXPECT_TRUE(address.name.startsWith(folder + "/")) << qPrintable(address.name) << " outside " << qPrintable(folder);
    return Place::Folder;
}

}  // namespace

// A folder of any length gets an address that fits: the socket stays in the runtime folder, then in
// the temporary folder, up to the last byte a path holds, and takes an abstract name beyond.
TEST(ActivationAddress, EveryFolderGetsOneThatFitsUsingPathsToTheLastByte) {
    const QString shortTemp = "/tmp";
    const QString longTemp = folderOfLength(200, 't');
    const struct {
        const char* name;
        std::function<ActivationAddress(qsizetype)> address;  // for a folder of that many bytes
        std::function<QString(qsizetype)> folder;             // where the socket's path then goes
    } sweeps[] = {
        {"runtime folder",
         [&](qsizetype n) { return SingleInstance::activationAddress(folderOfLength(n, 'r'), longTemp); },
         [](qsizetype n) { return folderOfLength(n, 'r'); }},
        {"temporary folder",
         [](qsizetype n) {
             return SingleInstance::activationAddress(folderOfLength(200, 'r'), folderOfLength(n, 't'));
         },
         [](qsizetype n) { return folderOfLength(n, 't'); }},
    };
    for (const auto& sweep : sweeps) {
        SCOPED_TRACE(sweep.name);
        std::optional<qsizetype> longestInFolder;
        for (qsizetype n = 2; n <= 160; ++n) {
            SCOPED_TRACE(n);
            const ActivationAddress address = sweep.address(n);
            EXPECT_LE(bytesOf(address), kSocketPathBytes) << qPrintable(address.shown());
            if (placeOf(address, sweep.folder(n)) == Place::Folder) {
                EXPECT_EQ(longestInFolder, std::nullopt) << "a shorter folder took an abstract name";
                continue;
            }
            if (!longestInFolder) {
                longestInFolder = n - 1;
                EXPECT_EQ(bytesOf(sweep.address(n - 1)), kSocketPathBytes) << "a path that fits was left unused";
            }
            if (::testing::Test::HasFailure()) return;  // the first length that fails says enough
        }
        EXPECT_TRUE(longestInFolder.has_value()) << "no folder was too long";
    }
    // The temporary folder's socket sits in a folder of the user's own there, which acquire() makes
    // private; a temporary folder that Qt could not find (empty) is never taken as the current one.
    const ActivationAddress inTemp = SingleInstance::activationAddress(longTemp, shortTemp);
    EXPECT_EQ(inTemp.ownFolder, shortTemp + "/tallivox-" + QString::number(::getuid()));
    EXPECT_TRUE(inTemp.name.startsWith(inTemp.ownFolder + "/"));
    EXPECT_TRUE(SingleInstance::activationAddress(folderOfLength(20, 'r'), shortTemp).ownFolder.isEmpty());
    EXPECT_TRUE(SingleInstance::activationAddress(longTemp, QString()).abstract);
}

// Two runtime folders are two users to the program: whatever their length, they never share an
// address; the same folder always gets the same one.
TEST(ActivationAddress, EachRuntimeFolderKeepsItsOwn) {
    for (const QString& temp : {QString("/tmp"), folderOfLength(200, 't')}) {
        SCOPED_TRACE(temp.size());
        const QString a = folderOfLength(150, 'a'), b = folderOfLength(150, 'b');
        EXPECT_NE(SingleInstance::activationAddress(a, temp).shown(),
                  SingleInstance::activationAddress(b, temp).shown());
        EXPECT_EQ(SingleInstance::activationAddress(a, temp).shown(),
                  SingleInstance::activationAddress(a, temp).shown());
    }
}

namespace {

// Runtime and temporary folders too long for a socket's path, so that the program's socket takes a
// name in the abstract namespace, which any user of the machine can reach or take.
class AbstractActivation : public ::testing::Test {
protected:
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "acting as another user needs root";
        const QString home =
            testing_support::temporaryHome() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        runtime_ = home + "/run/" + QString(120, 'r');
        const QString temp = home + "/tmp/" + QString(120, 't');
        QDir().mkpath(temp);
        QDir().mkpath(runtime_);
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        saved_ = {{"XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR")}, {"TMPDIR", qgetenv("TMPDIR")}};
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_));
        qputenv("TMPDIR", QFile::encodeName(temp));
        address_ = SingleInstance::activationAddress(runtime_, temp);
        ASSERT_TRUE(address_.abstract) << qPrintable(address_.shown());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    // Runs `work` in a child process as the user "nobody" (65534); `work` may only make system
    // calls, as in any child of a process with threads. Returns the child's id.
    static pid_t asAnotherUser(const std::function<int()>& work) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
            ::_exit(work());
        }
        return child;
    }
    // The child's exit code once it has ended, the event loop running meanwhile; -1 when it did not end.
    static int exitOf(pid_t child) {
        int status = 0;
        const bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, kLoadedMachineWaitMs);
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    sockaddr_un socketAddress(socklen_t* size) const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(address_.name);
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        *size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        return address;
    }

    QString runtime_;
    ActivationAddress address_;
    QList<std::pair<const char*, QByteArray>> saved_;
};

}  // namespace

// Another user's process reaches the running instance's name, but its request brings nothing back;
// this user's does.
TEST_F(AbstractActivation, OnlyThisUsersLaunchBringsTheWindowBack) {
    SingleInstance running;
    ASSERT_TRUE(running.acquire());
    ASSERT_EQ(running.listeningAt().has_value() ? running.listeningAt()->shown() : QString(), address_.shown());
    int activations = 0;
    QObject::connect(&running, &SingleInstance::activationRequested, [&] { ++activations; });

    socklen_t size = 0;
    const sockaddr_un address = socketAddress(&size);
    // Sends the request and waits for the running instance to end the connection.
    const pid_t stranger = asAnotherUser([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) return 2;
        if (::write(fd, "activate\n", 9) != 9) return 3;
        char byte;
        while (::read(fd, &byte, 1) > 0) {}
        return 0;
    });
    ASSERT_EQ(exitOf(stranger), 0) << "the stranger reached the name and the connection ended";

    // The connection has ended, so the request was heard or refused by now.
    EXPECT_EQ(activations, 0) << "the stranger's request brought the window back";

    QLocalSocket own;
    own.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    own.connectToServer(address_.name);
    ASSERT_TRUE(waitUntil([&] { return own.state() == QLocalSocket::ConnectedState; }, kLoadedMachineWaitMs));
    own.write("activate\n");
    ASSERT_TRUE(waitUntil([&] { return activations > 0; }, kLoadedMachineWaitMs));
    EXPECT_EQ(activations, 1);
}

// A name another user took is not the running instance: a launch says so instead of claiming the
// window is back.
TEST_F(AbstractActivation, ALaunchDoesNotHandOverToAnotherUsersSocket) {
    socklen_t size = 0;
    const sockaddr_un address = socketAddress(&size);
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    // Listens at the name and says so, then stays until the pipe closes.
    const pid_t squatter = asAnotherUser([&] {
        ::close(ready[0]);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(fd, 4) != 0)
            return 2;
        if (::write(ready[1], "r", 1) != 1) return 3;
        ::pause();
        return 0;
    });
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's socket listens";
    ::close(ready[0]);

    SingleInstance launch;
    QString why;
    EXPECT_FALSE(launch.activateRunning(&why));
    EXPECT_TRUE(why.contains(address_.shown() + " is another user's")) << qPrintable(why);
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
}
