#pragma once
// What this machine says about itself, read from /proc and /sys.
#include <QString>

namespace app {

class SystemInfo {
public:
    // The product name of the machine's board (DMI), or empty when it is not readable.
    static QString deviceModel();
    // The installed memory in GB with one decimal, or empty when it is not readable.
    static QString memoryGigabytes();
};

}  // namespace app
