#pragma once
// The session header's encryption and the telemetry envelope's AES. Safe on any thread.
#include <QByteArray>
#include <QString>

namespace app {

class AESUtil {
public:
    // AES-128-ECB/PKCS#7 under the build's session-header key, as Base64; deterministic.
    static QString base64Encrypt(const QString& text);
    // AES-128-ECB/PKCS#7; an empty array (and a console line) on any error.
    static QByteArray encryptBytes(const QByteArray& data, const QByteArray& key);
    // 16 bytes from a cryptographically secure source.
    static QByteArray generateKey();
};

}  // namespace app
