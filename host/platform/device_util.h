#pragma once
// Whether the microphone can be used, and which input it is.
#include <optional>

#include "pulse_connection.h"

namespace host {

class DeviceUtil {
public:
    // Access allowed and a default input that is a microphone with at least one channel.
    static bool microphoneIsActive();
    // The default input when it is a microphone; a monitor of an output is not one.
    static std::optional<PulseSourceInfo> defaultMicrophone();
};

}  // namespace host
