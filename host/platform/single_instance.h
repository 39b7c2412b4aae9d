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
    // True when this process is the one instance; then it listens for later launches.
    bool acquire();
    // Asks the running instance to show its window; true when it answered.
    bool activateRunning();

signals:
    void activationRequested();

private:
    QString serverName() const;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace host
