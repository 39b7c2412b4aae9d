// The account client and facade against the stand-in, which decrypts every body and checks the
// signature, Content-Md5, date form and authorization (see the fixture's TearDown).
#include <QFuture>
#include <functional>
#include <nlohmann/json.hpp>

#include "cloud_fixture.h"
#include "lib_account_api/depth_limited_json.h"
#include "utils/http_reply_body.h"

using account::AccountSdk;
using fake_cloud::Fault;

namespace {
nlohmann::json dataOf(const QVariantMap& result) {
    return nlohmann::json::parse(result.value("data").toString().toStdString(), nullptr, false);
}
QString text(const nlohmann::json& j, const char* key) {
    return j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>()) : QString();
}
}  // namespace

// Each step feeds the next: msgid goes from the send reply into the code login, pukey and rcode go
// from the public key into the password login, and session and userid go from the code login into
// the check and the logout.
TEST_F(CloudTest, EveryAccountOperationSucceedsAgainstTheStandIn) {
    // Code login.
    QVariantMap sent = await(AccountSdk::sendLoginCode(kPhone));
    // ASSERT stops the test here because every later step needs this reply's data.
    ASSERT_EQ(sent["code"], "000000");
    const QString msgId = text(dataOf(sent), "msgid");
    QVariantMap login = await(AccountSdk::loginByCode(kPhone, fake_cloud::kSmsCode, msgId, 604800));
    ASSERT_EQ(login["code"], "000000");
    auto session = dataOf(login);
    // All four session fields must be non-empty; streaming the key names the field that was
    // missing.
    for (const char* key : {"userid", "session", "nickname", "sign"}) EXPECT_FALSE(text(session, key).isEmpty()) << key;

    // Password login with the RSA-encrypted password.
    QVariantMap key = await(AccountSdk::getPublicKey());
    ASSERT_EQ(key["code"], "000000");
    QVariantMap byPwd = await(
        AccountSdk::loginByPassword(kPhone, kPassword, text(dataOf(key), "pukey"), text(dataOf(key), "rcode"), 604800));
    EXPECT_EQ(byPwd["code"], "000000");

    // Session check and logout.
    EXPECT_EQ(await(AccountSdk::checkSession(text(session, "session"), text(session, "userid")))["code"], "000000");
    // Logout uses the same session and userid as the check before it.
    EXPECT_EQ(await(AccountSdk::exitForLogout(text(session, "session"), text(session, "userid")))["code"], "000000");
    // The same session checked after logout must get "020002" instead of "000000", so the fake
    // cloud has to drop the session on logout.
    EXPECT_EQ(await(AccountSdk::checkSession(text(session, "session"), text(session, "userid")))["code"], "020002");

    // Registration, then password reset, each followed by a password login with the new password.
    const QString newPhone = "13900000000";
    // regCode is not asserted; if sending fails, msgid is empty and the ASSERT on the verify step
    // stops the test instead.
    QVariantMap regCode = await(AccountSdk::sendRegisterCode(newPhone));
    QVariantMap verified =
        await(AccountSdk::verifyRegisterCode(newPhone, fake_cloud::kSmsCode, text(dataOf(regCode), "msgid")));
    ASSERT_EQ(verified["code"], "000000");
    // Registration takes rcode and pukey from the verify reply, not from getPublicKey.
    EXPECT_EQ(await(AccountSdk::registerAccount(newPhone, text(dataOf(verified), "rcode"),
                                                text(dataOf(verified), "pukey"), "First#1"))["code"],
              "000000");
    QVariantMap findCode = await(AccountSdk::sendFindPwdCode(newPhone));
    QVariantMap checked =
        await(AccountSdk::checkFindPwdCode(newPhone, fake_cloud::kSmsCode, text(dataOf(findCode), "msgid")));
    ASSERT_EQ(checked["code"], "000000");
    EXPECT_EQ(await(AccountSdk::submitFindPwd(text(dataOf(checked), "rcode"), "Second#2",
                                              text(dataOf(checked), "pukey")))["code"],
              "000000");
    // The password login uses a newly fetched pukey and rcode, not the ones from the first login.
    key = await(AccountSdk::getPublicKey());
    // Succeeding with "Second#2" shows that the reset replaced the registered password "First#1".
    EXPECT_EQ(await(AccountSdk::loginByPassword(newPhone, "Second#2", text(dataOf(key), "pukey"),
                                                text(dataOf(key), "rcode"), 604800))["code"],
              "000000");

    // What went over the wire: encrypted bodies with the fixed parameters in order.
    auto requests = cloud.requestsTo("/login/phone/sendMsgCode");
    ASSERT_FALSE(requests.isEmpty());
    // The dumped text is compared, so key order is checked as well as the values: phone, then
    // expire 300, then ccode "86".
    EXPECT_EQ(requests[0].plain["param"].dump(), R"({"phone":"13812345678","expire":300,"ccode":"86"})");
    // The raw body must not contain the phone in clear, which shows the body was encrypted on the
    // wire.
    EXPECT_FALSE(requests[0].body.contains(kPhone));
    // The session check's plain body carries expire 604800, the same value both logins passed.
    EXPECT_EQ(cloud.requestsTo("/session/check")[0].plain["param"]["expire"], 604800);
}

// Each case drives one call to a failure and checks its code, its desc (when given) and whether
// "error" is present.
TEST_F(CloudTest, AccountFailuresMapToResults) {
    struct Case {
        const char* name;
        std::function<QFuture<QVariantMap>()> call;
        QString code;
        QString desc;  // empty: not compared
        // True when the result must carry a non-null "error"; here only the bad public key case
        // expects one.
        bool error;
    };
    const Case cases[] = {
        {"empty phone", [] { return AccountSdk::sendLoginCode(""); }, "9999", "phone is empty.", false},
        {"empty session", [] { return AccountSdk::checkSession("", "u"); }, "9999", "session is empty.", false},
        {"empty user id", [] { return AccountSdk::exitForLogout("s", ""); }, "9999", "userId is empty.", false},
        {"empty code", [] { return AccountSdk::loginByCode("1", "", "m", 1); }, "9999", "mCode is empty.", false},
        {"bad public key", [] { return AccountSdk::loginByPassword("1", "p", "bad", "r", 1); }, "9999",
         "Error parsing result from native sdk", true},
        {"wrong code", [] { return AccountSdk::loginByCode(kPhone, "000000", "unknown", 604800); }, "110101",
         "验证码错误", false},
        {"unknown session", [] { return AccountSdk::checkSession("nope", "1"); }, "020002", "session invalid", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls are lambdas, so each one starts only here, one at a time, inside its own trace
        // scope.
        QVariantMap r = await(c.call());
        EXPECT_EQ(r["code"], c.code);
        if (!c.desc.isEmpty()) EXPECT_EQ(r["desc"], c.desc);
        // For cases with error false, "error" must be absent or null. QVariantMap's operator[]
        // yields a null QVariant for a missing key.
        EXPECT_EQ(r["error"].isNull(), !c.error);
    }
}

// Each fault is set on /session/check and completions of the continuation are counted, so a reply
// that ended the exchange twice would show up as a count of 2.
TEST_F(CloudTest, AccountFaultsEndEveryExchangeOnce) {
    struct Case {
        Fault fault;
        QString code;
        QString desc;  // prefix; empty: not compared
    };
    const Case cases[] = {
        {Fault::Status500, "500", "<html>"},
        {Fault::Hang, "-1", ""},
        {Fault::Close, "-1", ""},
        {Fault::NonJson, "9999", "Error parsing result from native sdk"},
        {Fault::WrongTypes, "9999", "Error parsing result from native sdk"},
        {Fault::Huge, "-1", ""},
        {Fault::SessionInvalid, "020002", "session invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fault));
        cloud.setFault("/session/check", c.fault);
        int completions = 0;
        QVariantMap result;
        // The continuation captures by reference and only writes to the locals; the qWaitFor below
        // keeps them alive until it has run.
        AccountSdk::checkSession("s", "u").then([&](const QVariantMap& r) {
            ++completions;
            result = r;
        });
        // Hang only completes through the short time bounds the fixture sets, which must fire
        // within kLoadedMachineWaitMs.
        ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, testing_support::kLoadedMachineWaitMs));
        // The extra 50 ms gives a second completion time to arrive before the count is checked.
        QTest::qWait(50);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(result["code"], c.code);
        if (!c.desc.isEmpty())
            EXPECT_TRUE(result["desc"].toString().startsWith(c.desc)) << result["desc"].toString().toStdString();
    }
}

// A refused password login whose reply is large reaches the account log masked and bounded: a
// refusal with a large "data" (status 200) and a failure status with a large body. Each carries
// secrets, padding and a phone number after it; no secret, no part after the padding and no line
// over the bound is logged, and the login ends with the reply's code.
TEST_F(CloudTest, LargeRefusalsReachTheAccountLogMaskedAndBounded) {
    // 900,000 bytes stays under the fixture's 1024 * 1024 byte bound, so the reply is read in
    // full, but it is far above what may be logged.
    const std::string padding(900 * 1000, 'p');
    const char* hidden[] = {"T0KEN-5ECRET", "PA55WORD-5ECRET", "13912345678"};
    // ordered_json keeps insertion order, so the phone comes after the padding; its absence from
    // the log shows the line was cut.
    const nlohmann::ordered_json secretData{
        {"token", "T0KEN-5ECRET"}, {"password", "PA55WORD-5ECRET"}, {"padding", padding}, {"phone", "13912345678"}};
    struct Case {
        const char* name;
        int status;
        QByteArray reply;
        QString code;
    } cases[] = {
        {"refusal with large data", 200,
         QByteArray::fromStdString(
             nlohmann::ordered_json{{"code", "110102"}, {"desc", "密码错误"}, {"data", secretData}}.dump()),
         "110102"},
        {"failure status with a large body", 500, QByteArray::fromStdString(secretData.dump()), "500"},
        {"failure status with large text", 502,
         "<html>token=T0KEN-5ECRET {\"password\":\"PA55WORD-5ECRET\"} " + QByteArray::fromStdString(padding) +
             " 13912345678</html>",
         "502"},
    };
    // One key serves all cases because each login is refused by the fixed answer anyway.
    const QVariantMap key = await(AccountSdk::getPublicKey());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // accountLines is filled by the sink the fixture installs; clearing it per case limits the
        // checks to this login's lines.
        accountLines.clear();
        cloud.setAnswer("/login/account/byPwd", c.status, c.reply);
        const QVariantMap r = await(AccountSdk::loginByPassword(kPhone, "Wrong#Pass1", text(dataOf(key), "pukey"),
                                                                text(dataOf(key), "rcode"), 604800));
        EXPECT_EQ(r["code"], c.code);
        const QString log = accountLines.join('\n');
        EXPECT_TRUE(log.contains("responseMsg = ")) << log.left(2000).toStdString();
        for (const char* secret : hidden) EXPECT_FALSE(log.contains(secret)) << secret;
        // Each log line may exceed kLoggedChars by at most 200 characters of surrounding text.
        for (const QString& line : accountLines)
            EXPECT_LE(line.size(), app::HttpReplyBodyReader::kLoggedChars + 200) << line.left(200).toStdString();
    }
}

TEST_F(CloudTest, OverlappingCallsCompleteIndependently) {
    // Both futures are started before either is awaited, so the two requests are in flight
    // together.
    QFuture<QVariantMap> a = AccountSdk::sendLoginCode(kPhone), b = AccountSdk::sendLoginCode(kPhone);
    // Different "data" per reply shows the replies were not crossed or shared.
    EXPECT_NE(await(a)["data"], await(b)["data"]);
    auto sent = cloud.requestsTo("/login/phone/sendMsgCode");
    ASSERT_EQ(sent.size(), 2);
    // Every request needs its own traceid in the plain body and its own nonce header.
    EXPECT_NE(sent[0].plain["base"]["traceid"], sent[1].plain["base"]["traceid"]);
    EXPECT_NE(sent[0].headers["nonce"], sent[1].headers["nonce"]);
}

TEST_F(CloudTest, NotInitialisedEndsAtOnce) {
    account::AccountAPI::getInstance().resetForTest();
    // The call must end with a result even though the client is not initialised.
    QVariantMap r = await(AccountSdk::sendLoginCode(kPhone));
    // The client is initialised again before the checks, so later tests in the process find it
    // ready.
    account::AccountSdk::init(account::ConfigOptions::fromBuildSettings());
    EXPECT_EQ(r["code"], "9999");
    // No request may reach the fake cloud when the client is not initialised.
    EXPECT_TRUE(cloud.requests().isEmpty());
}

// A status-200 session check or login whose "data" nests a million levels deep, as arrays or as
// objects, ends in the client's own failure with the reason, and the program goes on.
TEST_F(CloudTest, DeeplyNestedAccountRepliesFailWithTheReason) {
    // The byte bound is raised because the object shape is 5 * 1,000,000 + 1 + 1,000,000 =
    // 6,000,001 bytes, over the fixture's 1 MiB. The time bounds are raised so that parsing, not a
    // timeout, ends the call.
    account::AccountAPI::getInstance().setBounds({10000, 30000, 16 * 1024 * 1024});
    const int depth = 1000 * 1000;
    const QByteArray shapes[] = {QByteArray(depth, '[') + QByteArray(depth, ']'),
                                 QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}')};
    const QVariantMap key = await(AccountSdk::getPublicKey());
    const std::pair<const char*, std::function<QFuture<QVariantMap>()>> calls[] = {
        {"/session/check", [] { return AccountSdk::checkSession("s", "u"); }},
        {"/login/account/byPwd",
         [&] {
             return AccountSdk::loginByPassword(kPhone, kPassword, text(dataOf(key), "pukey"),
                                                text(dataOf(key), "rcode"), 604800);
         }},
    };
    for (const QByteArray& deep : shapes) {
        for (const auto& [path, call] : calls) {
            SCOPED_TRACE(std::string(path) + (deep.startsWith('[') ? ", arrays" : ", objects"));
            // The deep value sits as "data" in an otherwise successful reply, so only the depth
            // limit can fail it.
            cloud.setAnswer(path, 200, R"({"code":"000000","desc":"ok","data":)" + deep + "}");
            // The 40000 ms wait is longer than the raised 30000 bound.
            const QVariantMap r = await(call(), 40000);
            EXPECT_EQ(r["code"], account::AccountAPI::kClientFailure);
            EXPECT_EQ(r["desc"], account::AccountAPI::kParseFailure);
            // The error must carry the depth reason, which tells this failure apart from a byte or
            // time bound.
            EXPECT_TRUE(r["error"].toString().contains(account::DepthLimitedJson::tooDeepReason()))
                << r["error"].toString().toStdString();
        }
    }
}
