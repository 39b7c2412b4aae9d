/*
 * AES-128-CBC helpers whose key and IV arrive as text; decrypt refuses empty input, or input that
 * is not a multiple of 16 bytes, before reaching OpenSSL.
 */
#include "aes_util.h"

#include "crypto_primitives.h"

namespace account {
namespace {
// leftJustified only pads, so an IV longer than 16 characters stays longer and aes128 refuses it.
QByteArray ivBytes(const QString& iv) { return iv.leftJustified(16, ' ').toUtf8(); }
}  // namespace

QByteArray AesUtil::encrypt(const QByteArray& data, const QString& iv, const QString& key, QString* error) {
    return crypto::aes128(crypto::AesMode::Cbc, true, key.toUtf8(), ivBytes(iv), data, error);
}

QByteArray AesUtil::decrypt(const QByteArray& data, const QString& iv, const QString& key, QString* error) {
    if (data.isEmpty() || data.size() % 16 != 0) {
        if (error) *error = QStringLiteral("the cipher text is not a whole number of blocks");
        return {};
    }
    return crypto::aes128(crypto::AesMode::Cbc, false, key.toUtf8(), ivBytes(iv), data, error);
}

}  // namespace account
