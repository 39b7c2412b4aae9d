#pragma once
// The account client's configuration and the fixed part of every request body.
#include <QString>

namespace account {

struct RequestBase {
    QString appId;
    QString osId = QStringLiteral("MacOS");
    QString versionName;
    QString devId;
    QString ua;
    // A fresh UUID version 4 without dashes at every read.
    QString traceId() const;
    QString toString() const;
};

struct ConfigOptions {
    QString url;
    QString accessKeyId;
    QString accessKeySecret;
    bool encrypt = true;  // bodies are always encrypted whatever its value
    RequestBase requestBase;

    // The first 16 characters of the secret: the AES key and IV of bodies and replies.
    QString encryptKeySecret() const { return accessKeySecret.left(16); }
    QString traceId() const { return requestBase.traceId(); }
    // For the log: the secret is masked.
    QString toString() const;
    // The build's settings (service address through ServiceUrls).
    static ConfigOptions fromBuildSettings();
};

}  // namespace account
