#include "native_audio_util.h"

#include "host_channels.h"

namespace app {

QFuture<channel::MethodReply> NativeAudioUtil::init() {
    return HostChannels::audio().invoke(
        "init", channel::Value(channel::makeMap({{"blackHolePath", "macos/Plugins/BlackHole.driver"},
                                                 {"reserveStageAudio", false}})));
}

}  // namespace app
