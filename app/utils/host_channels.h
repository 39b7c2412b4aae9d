#pragma once
// The library's ends of the four method channels to the host.
#include "channel/method_channel.h"

namespace app {

class HostChannels {
public:
    // Called once by the entry (or by a test with its fake host's endpoint).
    static void install(channel::MessengerEndpoint* endpoint);
    static bool installed();
    static channel::MethodChannel& application();  // native_application_factory
    static channel::MethodChannel& audio();        // native_audio_factory
    static channel::MethodChannel& usb();          // native_usb_factory
    static channel::MethodChannel& background();   // background_activity_factory
};

}  // namespace app
