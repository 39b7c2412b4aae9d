#pragma once
// Where the services are. A development build lets TALLIVOX_SERVICE_BASE (for example
// http://127.0.0.1:8790) point every service at one local base address; a release build ignores it.
#include <QString>
#include <QUrl>

namespace account {

class ServiceUrls {
public:
    static constexpr const char* kBaseVariable = "TALLIVOX_SERVICE_BASE";
    static QString account();
    static QString business();
    static QString upgrade();
    static QString telemetry();
    // An address that a reply supplies (storage upload, recognition socket, update package): https
    // (or wss), or in a development build also http/ws on the loopback interface.
    static bool isAcceptableReplyUrl(const QUrl& url);
    static bool isAcceptableReplyUrl(const QUrl& url, bool developmentBuild);
};

}  // namespace account
