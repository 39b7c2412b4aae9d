#pragma once
// The one main window: the QML engine that shows the library's screens, the messenger between
// host and library, and the host's side of the four method channels.
#include <QObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <memory>

#include "channel/method_channel.h"

namespace host {

class AppDelegate;
class NativeAudioFactory;
class UsbFactory;
class ProcessActivity;

class MainWindow : public QObject {
    Q_OBJECT
public:
    explicit MainWindow(QObject* parent = nullptr);
    ~MainWindow() override;

    // Loads the window, starts the library and registers the channels in one main-thread step.
    // On failure the reason is in `error` and nothing is shown.
    bool awakeFromNib(AppDelegate* delegate, const QString& appLibraryPath, QString* error);

    QQuickWindow* window() const { return window_; }
    QQmlApplicationEngine& engine() { return engine_; }
    channel::Messenger& messenger() { return *messenger_; }

    // Filled by the channels.
    std::shared_ptr<NativeAudioFactory> nativeAudioFactory;
    std::shared_ptr<UsbFactory> usbFactory;
    std::unique_ptr<ProcessActivity> backgroundActivity;
    std::unique_ptr<channel::MethodChannel> applicationChannel;
    std::unique_ptr<channel::MethodChannel> audioChannel;
    std::unique_ptr<channel::MethodChannel> usbChannel;
    std::unique_ptr<channel::MethodChannel> backgroundChannel;

private:
    QQmlApplicationEngine engine_;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<channel::Messenger> messenger_;
    void (*stopApp_)() = nullptr;  // the library's teardown, once it runs
};

}  // namespace host
