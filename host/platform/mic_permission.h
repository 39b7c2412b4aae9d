#pragma once
// Microphone access. This system has no permission prompt: access counts as authorised when a
// microphone (an input that is not the monitor of an output) exists.
#include <vector>

namespace host {

struct PulseSourceInfo;

class MicPermission {
public:
    enum Status { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    static Status authorizationStatus();
    // The same from a list of the server's sources already at hand.
    static Status statusOf(const std::vector<PulseSourceInfo>& sources);
};

}  // namespace host
