/*
 * Keeps one process-wide set of four method channels, all opened on the endpoint given to install,
 * and hands them out by reference. Every accessor goes through require, so using a channel before
 * install throws std::logic_error instead of touching a null set.
 */
#include "host_channels.h"

#include <memory>
#include <stdexcept>

namespace app {
namespace {

struct Channels {
    channel::MethodChannel application, audio, usb, background;
    explicit Channels(channel::MessengerEndpoint& e)
        : application(e, "native_application_factory"),
          audio(e, "native_audio_factory"),
          usb(e, "native_usb_factory"),
          background(e, "background_activity_factory") {}
};

// A function-local static, so the holder exists on first use whatever the order of static
// initialisation.
std::unique_ptr<Channels>& channels() {
    static std::unique_ptr<Channels> instance;
    return instance;
}

Channels& require() {
    if (!channels()) throw std::logic_error("host channels used before install");
    return *channels();
}

}  // namespace

// The endpoint is dereferenced, so it must not be null; a second install destroys the earlier set,
// so references taken before it must not be kept.
void HostChannels::install(channel::MessengerEndpoint* endpoint) { channels() = std::make_unique<Channels>(*endpoint); }
bool HostChannels::installed() { return channels() != nullptr; }
channel::MethodChannel& HostChannels::application() { return require().application; }
channel::MethodChannel& HostChannels::audio() { return require().audio; }
channel::MethodChannel& HostChannels::usb() { return require().usb; }
channel::MethodChannel& HostChannels::background() { return require().background; }

}  // namespace app
