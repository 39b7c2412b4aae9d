#pragma once
// One Tallivox per user: a lock file in the runtime folder; a second launch asks the running one
// to show its window over a local socket and then ends.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>
#include <optional>

namespace host {

// Where the activation socket listens: a path, or a name in Linux's abstract socket namespace,
// which no folder holds and which is shown with a leading "@", as the system lists such names.
struct ActivationAddress {
    QString name;
    bool abstract = false;
    QString ownFolder;  // made for the socket, to be this user's alone; empty for the runtime folder
    QString shown() const { return abstract ? QLatin1Char('@') + name : name; }
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    // True when this process is the one instance; then it listens for later launches (a failure to
    // listen goes to standard error and the system log: this instance runs on, but a later launch
    // cannot bring its window back).
    bool acquire();
    // Asks the running instance to show its window; true when it answered. Otherwise `why` says
    // what failed.
    bool activateRunning(QString* why = nullptr);
    // The running instance's process id, as its lock file gives it; 0 when unknown.
    qint64 runningProcessId() const;
    // Where this instance listens; nothing when it does not.
    std::optional<ActivationAddress> listeningAt() const { return listening_; }

    // The socket's address for a runtime folder: in that folder; when that path is longer than a
    // local socket's address holds, in a folder of this user's own in the temporary folder, named
    // for the runtime folder; when that one is too long as well, an abstract name for this user and
    // runtime folder, which always fits. Either way each runtime folder keeps its own.
    static ActivationAddress activationAddress(const QString& runtimeFolder, const QString& tempFolder);

signals:
    void activationRequested();

private:
    QString runtimeFolder() const;
    ActivationAddress address() const;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    std::optional<ActivationAddress> listening_;
};

}  // namespace host
