#include <QPointer>

#include "factory/channels.h"
#include "main_window.h"

namespace host {

// The serial side is not in place yet: every call is not implemented.
void registerUsbMethodChannel(MainWindow* window) {
    window->usbChannel = std::make_unique<channel::MethodChannel>(window->messenger().hostSide(), "native_usb_factory");
    QPointer<MainWindow> weak(window);
    window->usbChannel->setMethodCallHandler([weak](const channel::MethodCall&, const channel::MethodResult& result) {
        if (!weak) {
            result.error("UNAVAILABLE", "Instance not available");
            return;
        }
        result.notImplemented();
    });
}

}  // namespace host
