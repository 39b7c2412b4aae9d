#pragma once
// The business requests' signed header sets and their "New-Signature": pure functions, so the
// canonical text and the key derivation can be checked on fixed inputs.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace app {

using HeaderPairs = std::vector<std::pair<QString, QString>>;

struct SignedHeaderInputs {
    QString deviceId;
    QString userId;
    QString encryptedSession;
    QString serialNumber;
    QString userAgent;
    QString clientVersion;
    QString utcTime;
};

class HttpSigner {
public:
    // "Sun, 06 Nov 1994 08:49:37 GMT".
    static QString utcTime(const QDateTime& now);
    // encodeURIComponent, then "%20" as "+".
    static QString encodeComponent(const QString& text);
    // The four signed pairs sorted by key, joined as k=v&...; empty values dropped unless `keepEmpty`.
    static QString canonicalText(const HeaderPairs& headers, bool keepEmpty);
    static QByteArray keyText(const QString& signingText, int offset, const QString& session, const QString& utcTime);
    static QString signature(const QString& canonical, const QByteArray& key);
    // The full header sets, "New-Signature" last.
    static HeaderPairs signedHeaders(const SignedHeaderInputs& in, const QString& signingText, int offset);
    static HeaderPairs sessionlessHeaders(const QString& userId, const QString& utcTime, const QString& signingText,
                                          int offset);
};

}  // namespace app
