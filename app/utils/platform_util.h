#pragma once
// The client's version and user-agent texts for the business requests.
#include <QString>

namespace app {

class PlatformUtil {
public:
    // "1.2.0+15": the version, "+" and the build number.
    static QString getAppVersion();
    // "Qt/6.4.2 (macos <operating system version>)".
    static QString userAgent();
};

}  // namespace app
