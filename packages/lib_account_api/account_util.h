#pragma once
// The account service's signed headers, date text and password encryption.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

namespace account {

struct ConfigOptions;
using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

class AccountUtil {
public:
    // "Authorization", "Content-Md5", "Date", "Nonce", "Content-type", in this order.
    static HeaderList getHeaderMap(const ConfigOptions& options, const QString& path, const QByteArray& body);
    static HeaderList getHeaderMap(const ConfigOptions& options, const QString& path, const QByteArray& body,
                                   const QDateTime& now, const QString& nonce);
    // "EEE, d MMM yyyy HH:mm:ss 'GMT'" in UTC with English names.
    static QString getDate(const QDateTime& now = QDateTime::currentDateTimeUtc());
    // The text signed with HMAC-SHA1: nine lines joined by line feeds.
    static QByteArray signingText(const QString& path, const QByteArray& contentMd5, const QString& date,
                                  const QString& nonce);
    // Base64 of the password's UTF-8 bytes encrypted in (modulus bytes - 11) chunks with RSA
    // PKCS#1 v1.5. Empty with "Encryption error: ..." in `error` on failure.
    static QString encryptByPublicKey(const QString& data, const QString& publicKeyBase64, QString* error);
};

}  // namespace account
