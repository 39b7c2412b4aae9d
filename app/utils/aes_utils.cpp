/*
 * Wraps the account library's AES-128 in ECB mode for encryption only, returning Base64 text or
 * raw bytes.
 */
#include "aes_utils.h"

#include <cstdio>

#include "build_settings.h"
#include "lib_account_api/crypto_primitives.h"

namespace app {
using account::crypto::AesMode;

QString AESUtil::base64Encrypt(const QString& text) {
    QByteArray key = QByteArray(build_settings::kSessionKey);
    // ECB takes no IV, hence the empty one, so equal texts give equal output.
    return QString::fromLatin1(account::crypto::aes128(AesMode::Ecb, true, key, {}, text.toUtf8()).toBase64());
}

QByteArray AESUtil::encryptBytes(const QByteArray& data, const QByteArray& key) {
    QString error;
    QByteArray out = account::crypto::aes128(AesMode::Ecb, true, key, {}, data, &error);
    // The error is only printed; out is returned whatever it holds.
    if (!error.isEmpty()) std::printf("加密字节数据时发生错误: %s\n", qPrintable(error));
    return out;
}

QByteArray AESUtil::generateKey() { return account::crypto::randomBytes(16); }

}  // namespace app
