#pragma once
// The host side of `native_audio_factory`.
#include <QPointer>

#include "channel/method_channel.h"

namespace host {

class MainWindow;

// The call handler; it holds the window weakly and answers "UNAVAILABLE" once it is gone.
channel::MethodCallHandler audioMethodCallHandler(QPointer<MainWindow> window);

// Blocks until a capture start or a recording's stop still running on its worker has finished.
void waitForCaptureStarts();

}  // namespace host
