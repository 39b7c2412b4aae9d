#pragma once
// What the host hands to the application library when it starts it.
#include "messenger.h"

class QQmlEngine;
class QQuickItem;

namespace channel {

struct HostContext {
    QQmlEngine* engine = nullptr;            // the engine that shows the window's content
    QQuickItem* contentItem = nullptr;       // the item the library fills with its screens
    MessengerEndpoint* messenger = nullptr;  // the library's side of the method channels
    // Filled in by the library: tears its interface and its controllers down. The host calls it
    // once at exit, while the engine, the content item and the channels still exist.
    void (*stop)() = nullptr;
};

}  // namespace channel

// The one entry of libApp.so. It only posts the library's start-up and returns at once,
// so the host can register its channel handlers before any message is handled.
extern "C" void tallivox_app_main(channel::HostContext* context);
