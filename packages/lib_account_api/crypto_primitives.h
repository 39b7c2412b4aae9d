#pragma once
// Thin wrappers over OpenSSL EVP shared by the account client and the application's helpers.
// Every function returns an empty result (and the reason in `error`) instead of throwing.
#include <QByteArray>
#include <QString>

namespace account::crypto {

enum class AesMode { Ecb, Cbc };

// AES-128 with PKCS#7 padding; `iv` is ignored in ECB mode.
QByteArray aes128(AesMode mode, bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                  QString* error = nullptr);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
QByteArray hmacSha1(const QByteArray& key, const QByteArray& data);
QByteArray md5(const QByteArray& data);
QByteArray randomBytes(int count);
// RSA public-key encryption, PKCS#1 v1.5 type 2 padding, of one block. `publicKeyDer` is an X.509
// SubjectPublicKeyInfo. Returns the block, or empty with the reason.
QByteArray rsaEncryptBlock(const QByteArray& publicKeyDer, const QByteArray& block, QString* error = nullptr);
// The modulus size in bytes of a SubjectPublicKeyInfo, 0 when it is no RSA key.
int rsaModulusBytes(const QByteArray& publicKeyDer, QString* error = nullptr);
// A new UUID version 4 without its dashes (32 lower-case hex digits).
QString uuidWithoutDashes();

}  // namespace account::crypto
