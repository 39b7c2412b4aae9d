/*
 * Loads an RSA public key from Base64 text and encrypts one block with it; every failure comes out
 * as RsaError.
 */
#include "rsa_utils.h"

#include "build_settings.h"
#include "lib_account_api/crypto_primitives.h"

namespace app {

QByteArray RSAUtil::loadPublicKey() { return loadPublicKey(QByteArray(build_settings::kTelemetryPublicKey)); }

QByteArray RSAUtil::loadPublicKey(const QByteArray& base64) {
    // With AbortOnBase64DecodingErrors any bad character gives an empty result, so the message
    // stays "no Base64 text".
    auto der = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    QString error = QStringLiteral("no Base64 text");
    // A positive modulus size means the DER parses as an RSA key.
    if (der && account::crypto::rsaModulusBytes(*der, &error) > 0) return *der;
    throw RsaError(("加载公钥时发生错误: " + error).toStdString());
}

QByteArray RSAUtil::encryptWithPublicKey(const QByteArray& data, const QByteArray& publicKey) {
    QString error;
    QByteArray out = account::crypto::rsaEncryptBlock(publicKey, data, &error);
    // An empty output is the only sign of failure.
    if (out.isEmpty()) throw RsaError(error.toStdString());
    return out;
}

}  // namespace app
