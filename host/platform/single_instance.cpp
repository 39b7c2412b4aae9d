#include "single_instance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// A local socket's address holds at most this many bytes of path, without the terminating zero.
constexpr qsizetype kMaxSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1;

bool fitsASocketAddress(const QString& path) { return QFile::encodeName(path).size() <= kMaxSocketPathBytes; }

// A folder only this user can enter: made with mode 0700, or already there as this user's real
// folder (not a link) that nobody else can reach.
bool privateFolder(const QString& path, QString* why) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (why) *why = QStringLiteral("cannot make %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        if (why) *why = QStringLiteral("%1 is not a folder of this user's alone").arg(path);
        return false;
    }
    return true;
}

// A folder made for the socket is this user's alone.
bool usableAddress(const ActivationAddress& address, QString* why) {
    return address.ownFolder.isEmpty() || privateFolder(address.ownFolder, why);
}

// Whether the process at the other end of a connected local socket runs as this user. A name in
// the abstract namespace can be taken or reached by anyone on the machine, so each end checks.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

void reportListenFailure(const QString& message) {
    const QByteArray text = message.toLocal8Bit();
    std::fprintf(stderr, "Tallivox: %s\n", text.constData());
    syslog(LOG_WARNING, "[SingleInstance] %s", text.constData());
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::runtimeFolder() const {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

ActivationAddress SingleInstance::address() const { return activationAddress(runtimeFolder(), QDir::tempPath()); }

ActivationAddress SingleInstance::activationAddress(const QString& runtimeFolder, const QString& tempFolder) {
    const QString user = QString::number(::getuid());
    const QString inRuntime = QDir(runtimeFolder).filePath(QStringLiteral("tallivox-%1.sock").arg(user));
    if (fitsASocketAddress(inRuntime)) return {inRuntime, false};
    // Named for the runtime folder, so that each runtime folder (each session) keeps its own.
    const QString runtimeDigest = QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(runtimeFolder), QCryptographicHash::Sha256).toHex().left(32));
    // Qt gives no temporary folder when TMPDIR names none that exists.
    if (QDir::isAbsolutePath(tempFolder)) {
        const QString ownFolder = QDir(tempFolder).filePath(QStringLiteral("tallivox-") + user);
        const QString inTemp = QDir(ownFolder).filePath(runtimeDigest + QStringLiteral(".sock"));
        if (fitsASocketAddress(inTemp)) return {inTemp, false, ownFolder};
    }
    return {QStringLiteral("tallivox-%1-%2").arg(user, runtimeDigest), true};
}

bool SingleInstance::acquire() {
    const QString runtime = runtimeFolder();
    QDir().mkpath(runtime);
    lock_ = std::make_unique<QLockFile>(QDir(runtime).filePath("tallivox.lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(100)) return false;
    const ActivationAddress at = address();
    QString why;
    if (!usableAddress(at, &why)) {
        reportListenFailure(QStringLiteral("a later launch cannot bring this window back: ") + why);
        return true;
    }
    if (at.abstract) {
        server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    } else {
        QLocalServer::removeServer(at.name);
        server_.setSocketOptions(QLocalServer::UserAccessOption);
    }
    if (!server_.listen(at.name)) {
        reportListenFailure(QStringLiteral("a later launch cannot bring this window back: cannot listen at %1: %2")
                                .arg(at.shown(), server_.errorString()));
        return true;
    }
    listening_ = at;
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(*socket)) {
                socket->abort();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().startsWith("activate")) emit activationRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

bool SingleInstance::activateRunning(QString* why) {
    const ActivationAddress at = address();
    if (!usableAddress(at, why)) return false;
    // A launch at the same moment as the running one may find its lock taken before it listens:
    // it keeps trying for a few seconds.
    QLocalSocket socket;
    if (at.abstract) socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    const QDeadlineTimer deadline(5000);
    for (;;) {
        socket.connectToServer(at.name);
        if (socket.waitForConnected(1000)) break;
        if (deadline.hasExpired()) {
            if (why) *why = QStringLiteral("no answer at %1: %2").arg(at.shown(), socket.errorString());
            return false;
        }
        socket.abort();
        QThread::msleep(100);
    }
    if (!peerIsThisUser(socket)) {
        if (why) *why = QStringLiteral("%1 is another user's").arg(at.shown());
        return false;
    }
    socket.write("activate\n");
    if (!socket.waitForBytesWritten(1000) && socket.bytesToWrite() > 0) {
        if (why) *why = QStringLiteral("the request to %1 was not sent: %2").arg(at.shown(), socket.errorString());
        return false;
    }
    socket.waitForDisconnected(1000);
    return true;
}

qint64 SingleInstance::runningProcessId() const {
    qint64 pid = 0;
    QString host, app;
    return lock_ && lock_->getLockInfo(&pid, &host, &app) ? pid : 0;
}

}  // namespace host
