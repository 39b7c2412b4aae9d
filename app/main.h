#pragma once
// The library's start-up: brings every service up in a fixed order, chooses the first screen and
// shows the interface.
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QSocketNotifier>
#include <memory>

#include "channel/host_context.h"
#include "constants/language.h"
#include "startup_failure.h"
#include "utils/project_recovery.h"
#include "utils/startup_sequence.h"

namespace app {

class AppMain : public QObject {
    Q_OBJECT
public:
    static AppMain& instance();

    // Runs the start-up. A failed step is printed, written to the log file and, with a window,
    // shown there until the user quits (code 2); without a window the program ends with code 2.
    void start(const channel::HostContext& context);
    // At exit, before the host's engine goes: the interface first (its bindings reach the
    // controllers), then the routes' controllers and the registry, newest first. Once only.
    void stop();
    const QStringList& executedSteps() const { return sequence_.executed(); }
    QString initialRoute() const { return initialRoute_; }
    QQuickItem* rootItem() const { return root_; }
    // What the failed start-up showed; null after a successful one.
    StartupFailure* startupFailure() const { return failure_; }

    // The language choice: stored "language", and for "system" the system locale's language part.
    static Language findLanguage(const QString& stored, const QString& systemLocaleName);
    static QString systemInfoText();

signals:
    // Emitted once the first screen is up, or with the reason when the start-up stopped.
    void started();
    void failed(const QString& reason);

private:
    void buildSteps();
    void checkFirstLaunch();
    void findLanguageStep();
    void checkUpdate();
    void logSystemInfo();
    void loadInterfaceAhead();
    void showInterface();
    // Once per start: the recordings that recovery had to leave for a later start.
    void tellOfUnfinishedRecordings();
    void reportFailure(const QString& reason);
    // The failure's window in place of the interface; false without a window.
    bool showFailure();
    void watchInterrupt();

    channel::HostContext context_;
    StartupSequence sequence_;
    QString initialRoute_;
    QPointer<QQuickItem> root_;
    // The interface's QML loading on the engine's loader thread while the start-up steps run.
    QPointer<QQmlComponent> interfaceLoad_;
    std::unique_ptr<QSocketNotifier> interruptNotifier_;
    QPointer<StartupFailure> failure_;
    RecoveryFailures recoveryFailures_;
};

}  // namespace app
