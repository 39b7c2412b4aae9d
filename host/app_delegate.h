#pragma once
// Window set-up, re-activation, the menu's actions and the host's calls into the library.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <functional>

#include "channel/standard_codec.h"
#include "main_window.h"

namespace host {

class AppDelegate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the host makes the one delegate")
    // The menu is built from these once, before the library can send `init`.
    Q_PROPERTY(QString defaultApplicationName READ defaultApplicationName CONSTANT)
    Q_PROPERTY(QString defaultMenuAbout READ defaultMenuAbout CONSTANT)
    Q_PROPERTY(QString defaultMenuExit READ defaultMenuExit CONSTANT)
public:
    explicit AppDelegate(QObject* parent = nullptr);

    void setMainWindow(MainWindow* window) { mainWindow_ = window; }
    // Sizes and centres the window, sets its minimum and shows it.
    void applicationDidFinishLaunching();

    // Sends a call to the library; the completion (if any) gets the library's reply.
    void callApp(const std::string& method, channel::Value arguments = {},
                 std::function<void(const channel::MethodReply&)> completion = {});

    QString defaultApplicationName() const;
    QString defaultMenuAbout() const;
    QString defaultMenuExit() const;

    static constexpr int kWindowWidth = 1100;
    static constexpr int kWindowHeight = 700;

public slots:
    void showAbout();
    void openExit();
    void checkUpdate();
    void openSettings();
    void showMainWindow();
    void simulateShutdown();
    // The close button only hides the window; the program goes on.
    void windowShouldClose();

signals:
    void aboutPanelShown(QObject* panel);

private:
    QPointer<MainWindow> mainWindow_;
};

}  // namespace host
