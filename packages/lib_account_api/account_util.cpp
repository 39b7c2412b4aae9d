/*
 * Builds the signed headers for the account service's POST requests and RSA-encrypts text with a
 * Base64 public key. getHeaderMap hashes the body, formats the date and signs signingText with the
 * secret, so the Date, Nonce and Content-Md5 headers carry exactly the signed values.
 */
#include "account_util.h"

#include <QLocale>

#include "config_options.h"
#include "crypto_primitives.h"

namespace account {

QString AccountUtil::getDate(const QDateTime& now) {
    // A fixed English locale keeps day and month names independent of the user's locale, and the
    // time is converted to UTC first.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(now.toUTC(), "ddd, d MMM yyyy HH:mm:ss") + " GMT";
}

QByteArray AccountUtil::signingText(const QString& path, const QByteArray& contentMd5, const QString& date,
                                    const QString& nonce) {
    // Empty entries give empty lines; with the last two empty, the joined text ends in two line
    // feeds after the nonce.
    QByteArrayList lines = {"POST",        path.toUtf8(),  "", contentMd5, "application/json",
                            date.toUtf8(), nonce.toUtf8(), "", ""};
    return lines.join('\n');
}

HeaderList AccountUtil::getHeaderMap(const ConfigOptions& options, const QString& path, const QByteArray& body) {
    // The five-argument overload lets the time and nonce be fixed; this one uses now and a fresh
    // nonce.
    return getHeaderMap(options, path, body, QDateTime::currentDateTimeUtc(), crypto::uuidWithoutDashes());
}

HeaderList AccountUtil::getHeaderMap(const ConfigOptions& options, const QString& path, const QByteArray& body,
                                     const QDateTime& now, const QString& nonce) {
    const QByteArray contentMd5 = crypto::md5(body).toBase64();
    const QString date = getDate(now);
    const QByteArray signature =
        crypto::hmacSha1(options.accessKeySecret.toUtf8(), signingText(path, contentMd5, date, nonce)).toBase64();
    return {
        {"Authorization", "account " + options.accessKeyId.toUtf8() + ":" + signature},
        {"Content-Md5", contentMd5},
        {"Date", date.toUtf8()},
        {"Nonce", nonce.toUtf8()},
        {"Content-type", "application/json"},
    };
}

QString AccountUtil::encryptByPublicKey(const QString& data, const QString& publicKeyBase64, QString* error) {
    auto fail = [error](const QString& cause) {
        if (error) *error = "Encryption error: " + cause;
        return QString();
    };
    auto decoded = QByteArray::fromBase64Encoding(publicKeyBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return fail(QStringLiteral("the public key is no Base64 text"));
    QString cause;
    const int modulus = crypto::rsaModulusBytes(*decoded, &cause);
    if (modulus <= 11) return fail(cause.isEmpty() ? QStringLiteral("the public key is too small") : cause);
    // PKCS#1 v1.5 padding takes at least 11 bytes of every block. A 2048-bit key has 256 modulus
    // bytes, so chunks are 245 bytes; 300 bytes of text give two blocks and 512 bytes of cipher
    // text.
    const int chunk = modulus - 11;
    const QByteArray bytes = data.toUtf8();
    QByteArray out;
    for (int offset = 0; offset < bytes.size(); offset += chunk) {
        QByteArray block = crypto::rsaEncryptBlock(*decoded, bytes.mid(offset, chunk), &cause);
        if (block.isEmpty()) return fail(cause);
        out += block;
    }
    return QString::fromLatin1(out.toBase64());
}

}  // namespace account
