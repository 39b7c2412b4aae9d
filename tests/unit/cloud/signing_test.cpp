// The business and account signing schemes on fixed inputs (values computed independently).
#include <gtest/gtest.h>

#include <QTimeZone>

#include "lib_account_api/account_util.h"
#include "lib_account_api/config_options.h"
#include "utils/http_signer.h"

using app::HeaderPairs;
using app::HttpSigner;

namespace {
// A fixed time keeps every signature below reproducible.
const QString kTime = "Sun, 06 Nov 1994 08:49:37 GMT";
const QString kSigningText = "fakecloud-signing-txt";
constexpr int kOffset = 7;

// A missing header yields "<absent>", which fails any comparison with a real value and shows up
// plainly in the failure.
QString value(const HeaderPairs& headers, const QString& key) {
    for (const auto& [k, v] : headers)
        if (k == key) return v;
    return "<absent>";
}
QStringList keys(const HeaderPairs& headers) {
    QStringList out;
    for (const auto& [k, v] : headers) out << k;
    return out;
}
}  // namespace

TEST(BusinessSigning, TimeIsTheHttpDateFormInUtc) {
    // 09:49:37 at UTC+1 (an offset of 3600 s) is 08:49:37 UTC, the time in kTime.
    QDateTime local(QDate(1994, 11, 6), QTime(9, 49, 37), QTimeZone(3600));
    EXPECT_EQ(HttpSigner::utcTime(local), kTime);
}

TEST(BusinessSigning, CanonicalTextAndSignatureOnWorkedExamples) {
    struct Case {
        const char* name;
        app::SignedHeaderInputs in;
        QString canonical;
        QString signature;
    };
    // The canonical text takes only device id, session, time and user id, sorted by key and joined
    // by "&". Values are form-encoded: "+" becomes %2B, "/" becomes %2F, "=" becomes %3D, ","
    // becomes %2C, ":" becomes %3A and a space becomes "+".
    const Case cases[] = {
        {"four pairs, Base64 session",
         {"dev-1", "1000000000000001", "ab+/=", "ZX8000000000000000X", "ua", "1.0.0+1", kTime},
         "X-Phone-Device-Id=dev-1&X-Session=ab%2B%2F%3D&X-UTCTime=Sun%2C+06+Nov+1994+08%3A49%3A37+GMT&X-User-Id="
         "1000000000000001",
         "24512e61e143e680812ff5128321ff5c4fa9beb728a9a131a952ebaa654e2b29"},
        {"empty device id leaves three pairs",
         {"", "1000000000000001", "ab+/=", "ZX8000000000000000X", "ua", "1.0.0+1", kTime},
         "X-Session=ab%2B%2F%3D&X-UTCTime=Sun%2C+06+Nov+1994+08%3A49%3A37+GMT&X-User-Id=1000000000000001",
         "5120c52de6fa916d53cab74fdc304d3ccc51c65d95533d5bd2787cd46096b3b8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderPairs headers = HttpSigner::signedHeaders(c.in, kSigningText, kOffset);
        EXPECT_EQ(HttpSigner::canonicalText(headers, false), c.canonical);
        EXPECT_EQ(value(headers, "New-Signature"), c.signature);
    }
}

TEST(BusinessSigning, HeaderSetsInOrder) {
    HeaderPairs full = HttpSigner::signedHeaders({"d", "u", "s", "sn", "ua", "v", kTime}, kSigningText, kOffset);
    // Headers keep insertion order, not sorted order; X-Model and X-Platform take the fixed values
    // checked below whatever inputs are given.
    EXPECT_EQ(keys(full),
              QStringList({"X-Check", "X-Phone-Device-Id", "X-User-Id", "X-Session", "X-Model", "X-SN-Id", "X-Platform",
                           "X-User-Agent", "X-Client-Version", "X-UTCTime", "New-Signature"}));
    EXPECT_EQ(value(full, "X-Model"), "ZX8");
    EXPECT_EQ(value(full, "X-Platform"), "MacOS");

    // Unlike signedHeaders, the session-less set puts X-Session before X-Phone-Device-Id and keeps
    // the empty device id in its text.
    HeaderPairs bare = HttpSigner::sessionlessHeaders("", kTime, kSigningText, kOffset);
    EXPECT_EQ(keys(bare),
              QStringList({"X-Check", "X-User-Id", "X-Session", "X-Phone-Device-Id", "X-UTCTime", "New-Signature"}));
    // The session-less text keeps its empty pairs: key and "=" with nothing after it.
    EXPECT_EQ(HttpSigner::canonicalText(bare, true),
              "X-Phone-Device-Id=&X-Session=&X-UTCTime=Sun%2C+06+Nov+1994+08%3A49%3A37+GMT&X-User-Id=");
    EXPECT_EQ(value(bare, "New-Signature"), "763e7a3abd21b8902c1494fb4f4cf0ba6c7ad0d373801a8bcc870e4a595bffca");
}

TEST(BusinessSigning, SameSecondSameSignature) {
    // Same inputs and the same second give the same signature, so nothing random enters the
    // business signature.
    app::SignedHeaderInputs in{"d", "u", "s", "sn", "ua", "v", kTime};
    EXPECT_EQ(value(HttpSigner::signedHeaders(in, kSigningText, kOffset), "New-Signature"),
              value(HttpSigner::signedHeaders(in, kSigningText, kOffset), "New-Signature"));
}

TEST(AccountSigning, HeadersOnAWorkedExample) {
    account::ConfigOptions options;
    options.accessKeyId = "fakecloudkey0001";
    options.accessKeySecret = "fakecloudsecret0fakecloudsecret0";
    const QDateTime when(QDate(2024, 3, 5), QTime(8, 7, 6), Qt::UTC);
    // The result is an ordered list of byte pairs, checked by position: Authorization, a Base64
    // digest, the date, Nonce and the content type.
    auto headers = account::AccountUtil::getHeaderMap(options, "/session/check", "0123456789abcdef", when,
                                                      "00112233445566778899aabbccddeeff");
    ASSERT_EQ(headers.size(), 5u);
    EXPECT_EQ(headers[0], std::make_pair(QByteArray("Authorization"),
                                         QByteArray("account fakecloudkey0001:GuGZH3TYsgdb8OKumKuy2ot4frc=")));
    EXPECT_EQ(headers[1].second, "QDKvjWEDUSOQbljgZxQMxQ==");
    EXPECT_EQ(headers[2].second, "Tue, 5 Mar 2024 08:07:06 GMT");  // no leading zero on the day
    EXPECT_EQ(headers[3].first, "Nonce");
    EXPECT_EQ(headers[4], std::make_pair(QByteArray("Content-type"), QByteArray("application/json")));
}

TEST(AccountSigning, FreshTraceIdsAndNonces) {
    account::RequestBase base;
    // Each call makes a new 32-character id; calling twice on one object still gives different
    // values.
    EXPECT_NE(base.traceId(), base.traceId());
    EXPECT_EQ(base.traceId().size(), 32);
}
