/*
 * Derives the permission status from the sound server's source list; with no connection the status
 * is Denied.
 */
#include "mic_permission.h"

#include "pulse_connection.h"

namespace host {

MicPermission::Status MicPermission::authorizationStatus() {
    auto connection = PulseConnection::shared();
    if (!connection) return Denied;
    return statusOf(connection->sources());
}

MicPermission::Status MicPermission::statusOf(const std::vector<PulseSourceInfo>& sources) {
    for (const PulseSourceInfo& source : sources)
        if (!source.isMonitor && source.sampleSpec.channels > 0) return Authorized;
    return Denied;
}

}  // namespace host
