#pragma once
// One Tallivox per user: a lock file in the runtime folder; a second launch asks the running one
// to show its window over a local socket and then ends.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace host {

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

    // The socket's path: in the runtime folder, or, when that path is longer than a local socket's
    // address can hold, in a folder of this user's own in the temporary folder, named for the
    // runtime folder. Empty when no such folder can be had.
    static QString serverPath(const QString& runtimeFolder, QString* why = nullptr);

signals:
    void activationRequested();

private:
    QString runtimeFolder() const;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace host
