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

QString SingleInstance::serverPath(const QString& runtimeFolder, QString* why) {
    const QString name = QStringLiteral("tallivox-%1.sock").arg(::getuid());
    const QString inRuntime = QDir(runtimeFolder).filePath(name);
    if (QFile::encodeName(inRuntime).size() <= kMaxSocketPathBytes) return inRuntime;
    // Named for the runtime folder, so that each runtime folder (each session) keeps its own.
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("tallivox-%1").arg(::getuid()));
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(runtimeFolder), QCryptographicHash::Sha256).toHex().left(32);
    const QString fallback = QDir(folder).filePath(QString::fromLatin1(digest) + QStringLiteral(".sock"));
    if (QFile::encodeName(fallback).size() > kMaxSocketPathBytes) {
        if (why) *why = QStringLiteral("no socket path that fits: %1 is too long").arg(fallback);
        return {};
    }
    if (!privateFolder(folder, why)) return {};
    return fallback;
}

bool SingleInstance::acquire() {
    const QString runtime = runtimeFolder();
    QDir().mkpath(runtime);
    lock_ = std::make_unique<QLockFile>(QDir(runtime).filePath("tallivox.lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(100)) return false;
    QString why;
    const QString path = serverPath(runtime, &why);
    if (path.isEmpty()) {
        reportListenFailure(QStringLiteral("a later launch cannot bring this window back: ") + why);
        return true;
    }
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) {
        reportListenFailure(QStringLiteral("a later launch cannot bring this window back: cannot listen at %1: %2")
                                .arg(path, server_.errorString()));
        return true;
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().startsWith("activate")) emit activationRequested();
                socket->disconnectFromServer();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}

bool SingleInstance::activateRunning(QString* why) {
    const QString path = serverPath(runtimeFolder(), why);
    if (path.isEmpty()) return false;
    // A launch at the same moment as the running one may find its lock taken before it listens:
    // it keeps trying for a few seconds.
    QLocalSocket socket;
    const QDeadlineTimer deadline(5000);
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(1000)) break;
        if (deadline.hasExpired()) {
            if (why) *why = QStringLiteral("no answer at %1: %2").arg(path, socket.errorString());
            return false;
        }
        socket.abort();
        QThread::msleep(100);
    }
    socket.write("activate\n");
    if (!socket.waitForBytesWritten(1000) && socket.bytesToWrite() > 0) {
        if (why) *why = QStringLiteral("the request to %1 was not sent: %2").arg(path, socket.errorString());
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
