#include "mic_permission.h"

#include "pulse_connection.h"

namespace host {

MicPermission::Status MicPermission::authorizationStatus() {
    auto connection = PulseConnection::shared();
    if (!connection) return Denied;
    for (const PulseSourceInfo& source : connection->sources())
        if (!source.isMonitor && source.sampleSpec.channels > 0) return Authorized;
    return Denied;
}

}  // namespace host
