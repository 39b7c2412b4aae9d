/*
 * Builds the business service's header sets and signs them. The four signed headers are picked
 * out, sorted and percent-encoded into a canonical text. A key is derived from a signing text, an
 * offset, the session and the time. The hex HMAC-SHA256 of the canonical text under that key is
 * appended as the last header.
 */
#include "http_signer.h"

#include <QLocale>
#include <algorithm>

#include "lib_account_api/crypto_primitives.h"

namespace app {
namespace {
// Only these four headers enter the canonical text; the other headers of a set are sent but not
// signed.
const QStringList kSignedKeys = {"X-User-Id", "X-Session", "X-UTCTime", "X-Phone-Device-Id"};

QString valueOf(const HeaderPairs& headers, const QString& key) {
    for (const auto& [k, v] : headers)
        if (k == key) return v;
    return {};
}

HeaderPairs withSignature(HeaderPairs headers, bool keepEmpty, const QString& signingText, int offset) {
    const QString canonical = HttpSigner::canonicalText(headers, keepEmpty);
    const QByteArray key =
        HttpSigner::keyText(signingText, offset, valueOf(headers, "X-Session"), valueOf(headers, "X-UTCTime"));
    // The signature is appended after the canonical text is taken, so it never signs itself.
    headers.emplace_back("New-Signature", HttpSigner::signature(canonical, key));
    return headers;
}
}  // namespace

QString HttpSigner::utcTime(const QDateTime& now) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(now.toUTC(), "ddd, dd MMM yyyy HH:mm:ss") + " GMT";
}

QString HttpSigner::encodeComponent(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("-_.!~*'()")).replace("%20", "+");
}

QString HttpSigner::canonicalText(const HeaderPairs& headers, bool keepEmpty) {
    HeaderPairs pairs;
    for (const QString& key : kSignedKeys) {
        QString value = valueOf(headers, key);
        if (keepEmpty || !value.isEmpty()) pairs.emplace_back(key, value);
    }
    // Sorted by UTF-16 code units, so the order is X-Phone-Device-Id, X-Session, X-UTCTime,
    // X-User-Id: the upper-case 'T' of UTCTime sorts before the lower-case 's' of User.
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList parts;
    // Example: the value "Sun, 06 Nov" is written as "Sun%2C+06+Nov".
    for (const auto& [k, v] : pairs) parts << encodeComponent(k) + "=" + encodeComponent(v);
    return parts.join('&');
}

QByteArray HttpSigner::keyText(const QString& signingText, int offset, const QString& session, const QString& utcTime) {
    const QString tail = session + "_" + utcTime;
    // tail always holds '_', so at(0) exists even with an empty session. For example, an empty
    // session with offset 3 gives '_' (95) + 3 = 98.
    const int number = tail.at(0).unicode() + offset;
    QString joined = signingText + tail;
    // Each character is XORed with that number and cut to 7 bits, so every character becomes
    // exactly one UTF-8 byte of the key.
    for (QChar& c : joined) c = QChar(char16_t((c.unicode() ^ number) & 0x7F));
    return joined.toUtf8();
}

QString HttpSigner::signature(const QString& canonical, const QByteArray& key) {
    // toHex gives lower-case hex, 64 characters for the 32-byte MAC.
    return QString::fromLatin1(account::crypto::hmacSha256(key, canonical.toUtf8()).toHex());
}

HeaderPairs HttpSigner::signedHeaders(const SignedHeaderInputs& in, const QString& signingText, int offset) {
    HeaderPairs headers = {
        {"X-Check", "1"},
        {"X-Phone-Device-Id", in.deviceId},
        {"X-User-Id", in.userId},
        {"X-Session", in.encryptedSession},
        {"X-Model", "ZX8"},
        {"X-SN-Id", in.serialNumber},
        {"X-Platform", "MacOS"},
        {"X-User-Agent", in.userAgent},
        {"X-Client-Version", in.clientVersion},
        {"X-UTCTime", in.utcTime},
    };
    return withSignature(std::move(headers), false, signingText, offset);
}

HeaderPairs HttpSigner::sessionlessHeaders(const QString& userId, const QString& utcTime, const QString& signingText,
                                           int offset) {
    HeaderPairs headers = {
        {"X-Check", "1"}, {"X-User-Id", userId}, {"X-Session", ""}, {"X-Phone-Device-Id", ""}, {"X-UTCTime", utcTime},
    };
    // keepEmpty is true here, so the empty session and device id still appear as
    // "X-Phone-Device-Id=&X-Session=" in the canonical text, whereas signedHeaders drops any empty
    // signed value.
    return withSignature(std::move(headers), true, signingText, offset);
}

}  // namespace app
