#pragma once
// The upgrade service's client: the signed check request, the reading of its reply and the choice
// of the entry to install. The pieces are pure functions on fixed inputs; checkUpdate() puts them
// together and never fails (a failure is a reply with its own code).
#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/app_updater.h"
#include "utils/http_signer.h"

namespace app {

using AppUpdateResponse = AppUpdateCheck;

class UpdateApi {
public:
    static constexpr const char* kPath = "/hardware/firmware/checkAppVersion";

    // {"base": {...}, "param": {}} with the build's application and product ids.
    static nlohmann::ordered_json buildRequestBody(const QString& appId, const QString& productId,
                                                   const QString& deviceId, const QString& clientVer);
    // The headers of a check request for `body`, in sending order; `now` gives the Date,
    // `nonceMs` the Nonce.
    static HeaderPairs signedHeaders(const QByteArray& body, const QDateTime& now, qint64 nonceMs,
                                     const QByteArray& keyId, const QByteArray& keySecret);
    // "Tue, 3 Mar 2026 08:09:10 GMT".
    static QString dateText(const QDateTime& now);
    // The reply as the client keeps it: every entry in reply order, or a failure ("-1",
    // "exception ...") when the text is no JSON object or a member has another type.
    static AppUpdateResponse fromJson(const QByteArray& body, QList<AppUpdateEntry>* entries);
    // The same for a reply already parsed (discarded when it was no JSON).
    static AppUpdateResponse fromParsed(const nlohmann::ordered_json& reply, QList<AppUpdateEntry>* entries);
    // The entry to install: among entries whose package name contains `suffix`, the highest
    // version code, the later one of equals. Entries whose version code is no number, or whose
    // package name is no safe file name (AppUpdater::isSafePackageName), are skipped.
    static std::optional<AppUpdateEntry> getLatestAppData(const QList<AppUpdateEntry>& entries, const QString& suffix);
    // One signed check against the upgrade service.
    static QFuture<AppUpdateResponse> checkUpdate();
};

}  // namespace app
