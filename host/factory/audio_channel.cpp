#include <QPointer>

#include "channels.h"
#include "main_window.h"

namespace host {

// The recording side is not in place yet: `init` is accepted, every other call is not implemented.
void registerAudioMethodChannel(MainWindow* window) {
    window->audioChannel = std::make_unique<channel::MethodChannel>(window->messenger().hostSide(), "native_audio_factory");
    QPointer<MainWindow> weak(window);
    window->audioChannel->setMethodCallHandler([weak](const channel::MethodCall& call, const channel::MethodResult& result) {
        if (!weak) {
            result.error("UNAVAILABLE", "Instance not available");
            return;
        }
        if (call.method == "init")
            result.success(true);
        else
            result.notImplemented();
    });
}

}  // namespace host
