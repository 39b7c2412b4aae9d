#pragma once
#include <QFuture>

#include "channel/standard_codec.h"

namespace app {

// The library's side of `native_audio_factory`.
class NativeAudioUtil {
public:
    // Configures the host's recording side; the reply's boolean is the host's answer.
    static QFuture<channel::MethodReply> init();
};

}  // namespace app
