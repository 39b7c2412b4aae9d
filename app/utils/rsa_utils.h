#pragma once
// RSA public-key encryption (PKCS#1 v1.5) under the build's telemetry key.
#include <QByteArray>
#include <stdexcept>

namespace app {

class RsaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RSAUtil {
public:
    // The telemetry public key (DER SubjectPublicKeyInfo); RsaError "加载公钥时发生错误: ..." when
    // the configured text is no RSA key.
    static QByteArray loadPublicKey();
    static QByteArray loadPublicKey(const QByteArray& base64);
    // One block; RsaError when the input does not fit or the key is bad.
    static QByteArray encryptWithPublicKey(const QByteArray& data, const QByteArray& publicKey);
};

}  // namespace app
