#pragma once
// AES-128-CBC with PKCS#7 padding for the account service's bodies and replies.
#include <QByteArray>
#include <QString>

namespace account {

class AesUtil {
public:
    // The IV text is padded on the right with blanks to 16 characters. Empty with `error` set on failure.
    static QByteArray encrypt(const QByteArray& data, const QString& iv, const QString& key, QString* error = nullptr);
    static QByteArray decrypt(const QByteArray& data, const QString& iv, const QString& key, QString* error = nullptr);
};

}  // namespace account
