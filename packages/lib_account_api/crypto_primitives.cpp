/*
 * Implements the account crypto helpers: AES-128 and RSA PKCS#1 v1.5 through OpenSSL's EVP calls,
 * HMAC and MD5 through Qt. Public keys arrive as DER SubjectPublicKeyInfo bytes. They pass through
 * a small mutex-guarded cache of parsed keys, so chunked RSA encryption does not parse the key
 * again for every block. Failures give an empty return value, with the reason in the optional
 * error pointer.
 */
#include "crypto_primitives.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QMutex>
#include <QUuid>
#include <memory>

namespace account::crypto {
namespace {

// Takes the oldest queued OpenSSL error; its text is cut to the 255 characters the buffer holds.
QString lastOpenSslError() {
    char text[256] = {0};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return QString::fromLatin1(text);
}

void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

using KeyPtr = std::shared_ptr<EVP_PKEY>;

KeyPtr parsePublicKey(const QByteArray& der, QString* error) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, der.size());
    if (!key) {
        setError(error, "invalid public key: " + lastOpenSslError());
        return nullptr;
    }
    // Keys of other types parse too, so the type is checked here; the key is freed by hand because
    // no KeyPtr owns it yet.
    if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
        setError(error, QStringLiteral("the public key is no RSA key"));
        EVP_PKEY_free(key);
        return nullptr;
    }
    return KeyPtr(key, EVP_PKEY_free);
}

// Decoding a key is slow with OpenSSL 3's decoders; the few keys in use are kept decoded.
KeyPtr readPublicKey(const QByteArray& der, QString* error) {
    static QMutex mutex;
    static QHash<QByteArray, KeyPtr> cache;
    {
        QMutexLocker lock(&mutex);
        // Lookup and insert lock separately so parsing runs unlocked. Two threads that miss at
        // once may both parse, and the later insert replaces the earlier with an equal key.
        if (KeyPtr key = cache.value(der)) return key;
    }
    KeyPtr key = parsePublicKey(der, error);
    if (key) {
        QMutexLocker lock(&mutex);
        // Reaching 8 entries empties the whole cache rather than evicting one; failed parses are
        // never cached.
        if (cache.size() >= 8) cache.clear();
        cache.insert(der, key);
    }
    return key;
}

// Algorithms fetched once: OpenSSL 3's implicit fetch on every use is slow and contends.
const EVP_CIPHER* cipherOf(AesMode mode) {
    // Both statics initialise on the first call, whichever mode it asks for; C++ makes
    // function-local static initialisation thread-safe.
    static EVP_CIPHER* ecb = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    static EVP_CIPHER* cbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return mode == AesMode::Ecb ? ecb : cbc;
}

}  // namespace

QByteArray aes128(AesMode mode, bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& data,
                  QString* error) {
    if (key.size() != 16) {
        setError(error, QStringLiteral("the AES key must have 16 bytes, not %1").arg(key.size()));
        return {};
    }
    if (mode == AesMode::Cbc && iv.size() != 16) {
        setError(error, QStringLiteral("the IV must have 16 bytes, not %1").arg(iv.size()));
        return {};
    }
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    const EVP_CIPHER* cipher = cipherOf(mode);
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = mode == AesMode::Cbc ? reinterpret_cast<const unsigned char*>(iv.constData()) : nullptr;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1) {
        setError(error, lastOpenSslError());
        return {};
    }
    // Padding adds at most one block, so 16 spare bytes suffice: encrypting 20 bytes writes 32.
    QByteArray out(data.size() + 16, Qt::Uninitialized);
    int written = 0, last = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char*>(data.constData()),
                         data.size()) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1) {
        // When decrypting, a wrong key usually shows up as a padding failure, hence the combined
        // message.
        setError(error,
                 encrypt ? "encryption failed: " + lastOpenSslError() : "bad padding or key: " + lastOpenSslError());
        return {};
    }
    out.resize(written + last);
    return out;
}

// The digests come from Qt: the device id and the signed requests made at start need no OpenSSL,
// whose providers and configuration are then set up only when a cipher or a key is first used.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}
QByteArray hmacSha1(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha1);
}

QByteArray md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    // A failed RAND_bytes yields an empty array, not a shorter one.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) return {};
    return out;
}

int rsaModulusBytes(const QByteArray& publicKeyDer, QString* error) {
    KeyPtr key = readPublicKey(publicKeyDer, error);
    // For RSA this is the modulus length, for example 256 for a 2048-bit key; it is 0 when the key
    // cannot be read.
    return key ? EVP_PKEY_get_size(key.get()) : 0;
}

QByteArray rsaEncryptBlock(const QByteArray& publicKeyDer, const QByteArray& block, QString* error) {
    KeyPtr key = readPublicKey(publicKeyDer, error);
    if (!key) return {};
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(block.constData());
    // The first EVP_PKEY_encrypt, with a null output, only reports the needed length; the second
    // writes the block and sets its final length.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length, in, block.size()) != 1) {
        setError(error, lastOpenSslError());
        return {};
    }
    QByteArray out(int(length), Qt::Uninitialized);
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, block.size()) != 1) {
        setError(error, lastOpenSslError());
        return {};
    }
    out.resize(int(length));
    return out;
}

// Id128 renders the UUID as 32 hex digits without braces or dashes.
QString uuidWithoutDashes() { return QUuid::createUuid().toString(QUuid::Id128); }

}  // namespace account::crypto
