#pragma once
// The account client library.
#include <QString>

namespace account {

// The account client's configuration, built from the build's settings.
struct ConfigOptions {
    QString platform = QStringLiteral("MacOS");
    bool encrypt = true;
    QString versionName;
    QString deviceId;
    QString userAgent;
};

class AccountSdk {
public:
    static void init(const ConfigOptions& options);
    static const ConfigOptions& options();
};

}  // namespace account
