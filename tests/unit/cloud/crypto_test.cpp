// AES and RSA helpers, the password chunking and the telemetry envelope (opened with the
// stand-in's private key).
#include <gtest/gtest.h>

#include <QtEndian>

#include "fake_cloud.h"
#include "lib_account_api/account_util.h"
#include "lib_account_api/aes_util.h"
#include "lib_account_api/crypto_primitives.h"
#include "utils/aes_utils.h"
#include "utils/encrypter.h"
#include "utils/rsa_utils.h"

namespace {
// loadPublicKey with no argument gives the key bytes; encryptByPublicKey takes its key as Base64
// text, hence the encoding.
QByteArray publicKeyBase64() { return app::RSAUtil::loadPublicKey().toBase64(); }
}  // namespace

TEST(AesHelpers, SessionHeaderIsDeterministicEcb) {
    // Equal ciphertexts for equal tokens show no random IV or salt enters; a 16-byte result means
    // this short token fits one AES block.
    const QString a = app::AESUtil::base64Encrypt("token-1"), b = app::AESUtil::base64Encrypt("token-1");
    EXPECT_EQ(a, b);
    EXPECT_EQ(QByteArray::fromBase64(a.toLatin1()).size(), 16);
    EXPECT_NE(a, app::AESUtil::base64Encrypt("token-2"));
}

TEST(AesHelpers, ErrorsGiveEmptyResults) {
    // A 9-character key is not a valid AES key length, and encryptBytes answers with empty bytes
    // rather than throwing.
    EXPECT_TRUE(app::AESUtil::encryptBytes("data", "short key").isEmpty());
    EXPECT_EQ(app::AESUtil::generateKey().size(), 16);
    EXPECT_NE(app::AESUtil::generateKey(), app::AESUtil::generateKey());

    struct Case {
        const char* name;
        QByteArray data;
        QString key;
    };
    const QString key = "0123456789abcdef";
    // The same text is passed as both key arguments; each case below alters the data or the key
    // and must give an empty result together with a non-empty error.
    const QByteArray good = account::AesUtil::encrypt("hello", key, key);
    const Case cases[] = {
        {"not whole blocks", good.left(10), key},
        {"wrong key", good, "fedcba9876543210"},
        {"empty", QByteArray(), key},
        {"short key", good, "short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_TRUE(account::AesUtil::decrypt(c.data, c.key, c.key, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    // Called without an error pointer, decrypt returns the plaintext of the unaltered ciphertext,
    // so the failures above come only from the altered inputs.
    EXPECT_EQ(account::AesUtil::decrypt(good, key, key), "hello");
}

// The digests behind the device id and the request signatures, against published test vectors
// (RFC 1321, RFC 2202, RFC 4231): keys shorter and longer than the block, empty key and data.
TEST(DigestHelpers, MatchPublishedVectors) {
    using account::crypto::hmacSha1;
    using account::crypto::hmacSha256;
    using account::crypto::md5;
    // SHA-1 and SHA-256 both use a 64-byte block, so the 80- and 131-byte keys must be hashed
    // first while the 20-byte key is padded.
    const QByteArray key20(20, '\x0b'), key131(131, '\xaa'), key80(80, '\xaa');
    const QByteArray jefe = "Jefe", what = "what do ya want for nothing?";
    struct Case {
        const char* name;
        QByteArray digest;
        const char* hex;
    };
    const Case cases[] = {
        {"md5 empty", md5(""), "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5 abc", md5("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {"md5 digits", md5("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
         "57edf4a22be3c955ac49da2e2107b67a"},
        {"sha1 short key", hmacSha1(key20, "Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"sha1 Jefe", hmacSha1(jefe, what), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"sha1 key over the block", hmacSha1(key80, "Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"sha1 empty", hmacSha1("", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {"sha256 short key", hmacSha256(key20, "Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"sha256 Jefe", hmacSha256(jefe, what), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"sha256 key over the block", hmacSha256(key131, "Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"sha256 empty", hmacSha256("", ""), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Digests are compared as lowercase hex text, so the expected strings must be lowercase.
        EXPECT_EQ(c.digest.toHex(), QByteArray(c.hex));
    }
}

TEST(RsaHelpers, PasswordChunking) {
    struct Case {
        int passwordBytes;
        int encryptedBytes;
    };
    // 1024-bit key: 117-byte chunks, 128-byte blocks.
    for (Case c : {Case{32, 128}, Case{117, 128}, Case{118, 256}, Case{300, 384}}) {
        SCOPED_TRACE(c.passwordBytes);
        QString error;
        // Worked sizes: 118 bytes make two chunks (117 + 1), giving 2 × 128 = 256 bytes; 300 bytes
        // make three chunks, giving 384.
        QString out =
            account::AccountUtil::encryptByPublicKey(QString(c.passwordBytes, 'p'), publicKeyBase64(), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(QByteArray::fromBase64(out.toLatin1()).size(), c.encryptedBytes);
        // 128 encrypted bytes in Base64 take 4 × ceil(128 / 3) = 4 × 43 = 172 characters.
        if (c.passwordBytes == 32) EXPECT_EQ(out.size(), 172);
    }
    QString error;
    // A key text that is not Base64 gives an empty result, and the reason goes into error behind
    // the fixed prefix.
    EXPECT_TRUE(account::AccountUtil::encryptByPublicKey("pw", "not base64 key!", &error).isEmpty());
    EXPECT_TRUE(error.startsWith("Encryption error: "));
}

TEST(RsaHelpers, BadKeyAndOversizedBlockRaise) {
    EXPECT_THROW(app::RSAUtil::loadPublicKey("AAAA"), app::RsaError);
    // If nothing is thrown here, the catch never runs and checks nothing; EXPECT_THROW above is
    // what makes the missing throw fail.
    try {
        app::RSAUtil::loadPublicKey("AAAA");
    } catch (const app::RsaError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("加载公钥时发生错误: "));
    }
    // 118 bytes exceed the 117 that one block of this 1024-bit key can take; encryptWithPublicKey
    // throws instead of chunking.
    EXPECT_THROW(app::RSAUtil::encryptWithPublicKey(QByteArray(118, 'x'), app::RSAUtil::loadPublicKey()),
                 app::RsaError);
}

// Envelope layout as checked below: byte 0x01, a big-endian length n, n key bytes, byte 0x02, a
// big-endian length m, m data bytes, for a total of n + m + 10 bytes.
TEST(TelemetryEnvelope, LayoutAndFreshKeys) {
    for (const QByteArray& payload : {QByteArray(), QByteArray(R"({"event":"x"})"), QByteArray(5000, 'z')}) {
        SCOPED_TRACE(payload.size());
        std::optional<QByteArray> a = app::Encrypter::encrypt1_1(payload);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->at(0), 0x01);
        const quint32 n = qFromBigEndian<quint32>(a->constData() + 1);
        // 128 is one RSA block of the 1024-bit key.
        EXPECT_EQ(n, 128u);
        EXPECT_EQ(a->mid(1, 4), QByteArray::fromHex("00000080"));
        ASSERT_EQ(a->at(5 + n), 0x02);
        const quint32 m = qFromBigEndian<quint32>(a->constData() + 6 + n);
        EXPECT_GT(m, 0u);
        // m is a multiple of the 16-byte AES block and above zero even for the empty payload, so a
        // full block of padding is always added.
        EXPECT_EQ(m % 16, 0u);
        EXPECT_EQ(qsizetype(n + m + 10), a->size());
        std::optional<QByteArray> b = app::Encrypter::encrypt1_1(payload);
        EXPECT_NE(a->mid(5, n), b->mid(5, n));  // fresh key, random padding
    }
    // A key text that cannot be loaded makes encrypt1_1 return an empty optional instead of
    // throwing.
    EXPECT_FALSE(app::Encrypter::encrypt1_1("x", "not a key"));
}
