/*
 * Finds the default input through the shared PulseConnection and accepts it only when it is a real
 * microphone; microphoneIsActive first requires MicPermission to report access.
 */
#include "device_util.h"

#include "mic_permission.h"

namespace host {

std::optional<PulseSourceInfo> DeviceUtil::defaultMicrophone() {
    auto connection = PulseConnection::shared();
    auto server = connection ? connection->serverInfo() : std::nullopt;
    if (!server || server->defaultSourceName.empty()) return std::nullopt;
    auto source = connection->sourceByName(server->defaultSourceName);
    // A monitor source, or one with zero channels, is rejected.
    if (!source || source->isMonitor || source->sampleSpec.channels == 0) return std::nullopt;
    return source;
}

bool DeviceUtil::microphoneIsActive() {
    if (MicPermission::authorizationStatus() != MicPermission::Authorized) return false;
    return defaultMicrophone().has_value();
}

}  // namespace host
