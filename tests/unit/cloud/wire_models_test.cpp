// Wire models: type rules of the envelopes and sentence fields, all keys sent, and log masking.
#include <gtest/gtest.h>

#include "lib_account_api/log_mask.h"
#include "lib_account_api/service_urls.h"
#include "models/member/member_models.h"
#include "models/mirovask/envelopes.h"
#include "models/mirovask/order_models.h"
#include "models/mirovask/upload_models.h"
#include "utils/http_reply_body.h"

using app::wire::json;
using app::wire::WireFormatError;

// The lambda starts every sentence from a base that holds both times, so each case differs from a
// valid record in one key only. The cases show that si takes a numeric string ("12" gives 12) or a
// number cut toward zero (3.9 gives 3), and that an unreadable string leaves si testing false. An
// unreadable sc, by contrast, throws.
TEST(WireModels, SentenceFieldRules) {
    json base{{"startTime", 1500}, {"endTime", 2000.5}};
    auto with = [&](const char* key, json value) {
        json j = base;
        j[key] = value;
        return app::IstStructInfo::fromJson(j);
    };
    EXPECT_EQ(with("si", "12").si, 12);
    EXPECT_FALSE(with("si", "twelve").si);
    EXPECT_EQ(with("si", 3.9).si, 3);
    EXPECT_DOUBLE_EQ(*with("sc", 1).sc, 1.0);
    EXPECT_DOUBLE_EQ(*with("sc", "0.5").sc, 0.5);
    EXPECT_THROW(with("sc", "high"), WireFormatError);
    // The integer 1500 is read into a double startTime as 1500.0.
    EXPECT_DOUBLE_EQ(app::IstStructInfo::fromJson(base).startTime, 1500.0);
    // Leaving out startTime is an error even though endTime is present.
    EXPECT_THROW(app::IstStructInfo::fromJson(json{{"endTime", 1}}), WireFormatError);
    // A fractional status is cut toward zero here too: 2.7 becomes 2.
    EXPECT_EQ(app::OrderResultResponse::fromJson(json{{"status", 2.7}}).status, 2);
}

// Numbers beyond the 64-bit range are malformed replies, never a wrapped or undefined conversion.
TEST(WireModels, IntegersOutOfRangeAreErrors) {
    // Each value lies outside int64_t. 1e300 and -1e300 are far beyond it, 9223372036854775808.0
    // is 2^63 (one past INT64_MAX), and the last is UINT64_MAX held as an unsigned JSON integer.
    const std::vector<json> outOfRange = {json(1e300), json(-1e300), json(9223372036854775808.0),
                                          json(uint64_t(18446744073709551615ull))};
    for (const json& v : outOfRange) {
        SCOPED_TRACE(v.dump());
        // Both an order status and a sentence's si must reject every one of these values with
        // WireFormatError.
        EXPECT_THROW(app::OrderResultResponse::fromJson(json{{"status", v}}), WireFormatError);
        // The sentence carries valid times, so only si can cause the throw.
        json sentence{{"startTime", 1}, {"endTime", 2}, {"si", v}};
        EXPECT_THROW(app::IstStructInfo::fromJson(sentence), WireFormatError);
    }
    // Values just inside the range still convert. -9.2e18 is above INT64_MIN (about -9.22e18), so
    // it becomes int64_t(-9.2e18). INT64_MAX sent as an unsigned integer fits, so it is kept
    // exactly.
    EXPECT_EQ(app::OrderResultResponse::fromJson(json{{"status", -9.2e18}}).status, int64_t(-9.2e18));
    EXPECT_EQ(app::OrderResultResponse::fromJson(json{{"status", uint64_t(INT64_MAX)}}).status, INT64_MAX);
}

// keep passes data through unchanged, so these cases exercise only the envelope's own key and type
// checks.
TEST(WireModels, EnvelopeRequiredKeys) {
    auto keep = [](const json& j) { return j; };
    // Here code is a string, success is false and data is null. This is accepted, and a null data
    // leaves r.data testing false.
    auto r = app::BaseResponse<json>::fromJson(json{{"code", "1"}, {"success", false}, {"desc", ""}, {"data", nullptr}},
                                               keep);
    EXPECT_FALSE(r.data);
    // The same envelope without success is rejected.
    EXPECT_THROW(app::BaseResponse<json>::fromJson(json{{"code", "1"}, {"desc", ""}}, keep), WireFormatError);
    // A numeric code is rejected even though success and desc are present, so code must be a JSON
    // string.
    EXPECT_THROW(app::BaseResponse<json>::fromJson(json{{"code", 0}, {"success", true}, {"desc", ""}}, keep),
                 WireFormatError);
    // For BaseIstResponse, code and desc alone are not enough either.
    EXPECT_THROW(app::BaseIstResponse<json>::fromJson(json{{"code", "0"}, {"desc", ""}}, keep), WireFormatError);

    // Unlike the envelopes above, MemberResponse accepts an empty object and takes defaults.
    // toJson then writes every key, with empty strings and false, as the exact dump shows.
    app::MemberResponse empty = app::MemberResponse::fromJson(json::object());
    EXPECT_EQ(empty.toJson().dump(), R"({"code":"","desc":"","dialog":"","success":false,"traceId":""})");
    // A number where AgreementResponse expects its data.value is a type error, not a default.
    EXPECT_THROW(app::AgreementResponse::fromJson(json{{"data", json{{"value", 3}}}}), WireFormatError);
}

// Only two fields are set, yet toJson writes all 32 keys, with unset ones such as hotWords as
// null. The server therefore always receives every key, and its first key is orderType.
TEST(WireModels, RequestsSendEveryKey) {
    app::OrderCreateRequest order;
    order.orderType = 1;
    order.orderName = "a";
    json j = order.toJson();
    EXPECT_EQ(j.size(), 32u);
    EXPECT_TRUE(j["hotWords"].is_null());
    EXPECT_EQ(j.begin().key(), "orderType");
    // Default-built requests also write every key: 14 for the upload callback and 13 for feedback.
    EXPECT_EQ(app::UploadCallbackRequest().toJson().size(), 14u);
    EXPECT_EQ(app::FeedbackRequest().toJson().size(), 13u);
    // An unset userId goes out as 0, not null.
    EXPECT_EQ(app::FeedbackRequest().toJson()["userId"], 0);
}

TEST(LogMasking, SecretsNeverShow) {
    struct Case {
        QString text;
        QString secret;
    };
    const Case cases[] = {
        {"GET http://h/p?session=abc123&x=1 failed", "abc123"},
        {"Error transferring http://h/log?token=tok999 - server replied", "tok999"},
        {R"({"password":"pw!","mcode":"123456","sign":"sg1"})", "123456"},
        {R"({"password":"pw!","mcode":"123456","sign":"sg1"})", "sg1"},
        {"Authorization = account key:c2lnbmF0dXJl", "c2lnbmF0dXJl"},
        {R"({"accessKeyId":"AKID1","signature":"SIG1"})", "SIG1"},
        // A JSON pair's value whatever its shape, its key however it is spelled, at any level of
        // escaping, cut short or not.
        {R"(refused {"tokens":["SECA10Z"]} at 3)", "SECA10Z"},
        {R"({"secret":{"v":"SECA12Z"}})", "SECA12Z"},
        {R"({"acc\u0065ssToken":"SECA13Z"})", "SECA13Z"},
        {R"({"refresh_t\u006fken":"SECA14Z"})", "SECA14Z"},
        {R"({"tokens":["a]b","SECA15Z"]})", "SECA15Z"},
        {R"({"secret":{"v":["SECA16Z")", "SECA16Z"},
        {R"({"note":"{\"tokens\":[\"SECA17Z\"]}"})", "SECA17Z"},
        {R"({"note":"{\"acc\\u0065ssToken\":\"SECA18Z\"}"})", "SECA18Z"},
        {R"({"a":"{\"b\":\"{\\\"secret\\\":{\\\"v\\\":\\\"SECA19Z\\\"}}\"}"})", "SECA19Z"},
        {R"({"password" : true, "pin_password": -1.5e3})", "1.5e3"},
    };
    // SCOPED_TRACE prints the input text, so a failure shows which case leaked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Only the secret's absence is checked here; what the rest of the text becomes is checked
        // below.
        EXPECT_FALSE(account::LogMask::maskText(c.text).contains(c.secret));
    }
    // The rest of the text stays readable.
    EXPECT_EQ(account::LogMask::maskText(R"(refused {"tokens":["a]b","x"],"name":"Mia"} at 3)"),
              R"(refused {"tokens":"******","name":"Mia"} at 3)");
    // The key is spelled with an escaped letter inside already escaped JSON and is still found.
    // Its object value {"v":1} is replaced whole by the quoted mask, and the surrounding escaping
    // is kept.
    EXPECT_EQ(account::LogMask::maskText(R"({\"acc\\u0065ssToken\":{\"v\":1},\"name\":\"Mia\"})"),
              R"({\"acc\\u0065ssToken\":\"******\",\"name\":\"Mia\"})");
    // maskJson works on a parsed tree at any depth. It replaces only a secret key's value
    // (session) with kMask and leaves a plain key such as phone as it was.
    json masked = account::LogMask::maskJson(json{{"param", json{{"session", "s1"}, {"phone", "138"}}}});
    EXPECT_EQ(masked["param"]["session"], account::LogMask::kMask);
    EXPECT_EQ(masked["param"]["phone"], "138");
}

// Any key whose name holds "token", "password" or "secret", in any letter case, is masked: in a
// JSON body, inside text values that hold JSON themselves (escaped once or twice), in text that is
// no JSON, and in query and header forms. What is no secret stays readable.
TEST(LogMasking, KeysHoldingSecretWordsAreMaskedAlsoInsideJsonText) {
    struct Case {
        const char* what;
        QByteArray body;
        std::vector<const char*> secrets;
        std::vector<const char*> kept;
    } cases[] = {
        {"JSON body",
         R"({"code":"000000","accessToken":"AT1","refresh_token":"RT1","Client_SECRET":"CS1","pin_Password":7531,)"
         R"("data":[{"userPassword":"UP1","name":"Mia"}]})",
         {"AT1", "RT1", "CS1", "7531", "UP1"},
         {"000000", "Mia", "accessToken"}},
        {"JSON in a text value",
         R"({"note":"{\"token\": \"T0K1\", \"password\": \"PW1\", \"title\": \"kept\"}","code":"000000"})",
         {"T0K1", "PW1"},
         {"kept", "000000"}},
        {"JSON in JSON in a text value", R"({"a":"{\"b\":\"{\\\"X-Auth-Token\\\":\\\"T0K2\\\"}\"}"})", {"T0K2"}, {}},
        // Of a body that cannot be parsed nothing is shown but where the parse stopped.
        {"text that is no JSON",
         R"(<html>{"note":"{\"token\": \"T0K3\", \"Password\": \"PW3\"}"} accessToken=AT3&x=1</html>)"
         "\nRefresh_Token: RT3\n",
         {"T0K3", "PW3", "AT3", "RT3", "<html>"},
         {"(not shown: the text is no JSON (at byte 1))... (108 bytes)"}},
        {"JSON text cut inside a text value", R"({"note":"{\"token\": \"T0K4)" + QByteArray(9000, 'x'), {"T0K4"}, {}},
        {"JSON nested past the bound",
         R"({"data":{"tokens":["SECA10Z"]},"z":)" + QByteArray(600, '[') + QByteArray(600, ']') + "}",
         {"SECA10Z"},
         {"(not shown: the JSON nests deeper than 512 levels)"}},
        {"JSON cut short",
         R"({"tokens":["SECA11Z"],"secret":{"v":"SECA12Z"},"acc\u0065ssToken":"SECA13Z","refresh_t\u006fken":"SEC)",
         {"SECA11Z", "SECA12Z", "SECA13Z"},
         {"(not shown: the text is no JSON (at byte "}},
        {"JSON cut short in a text value",
         R"({"code":"1","note":"{\"tokens\":[\"SECA15Z\"],\"secret\":{\"v\":\"SECA16Z\"},\"acc\\u0065ssToken\":)"
         R"(\"SECA17Z\",\"refresh_t\\u006fken\":\"SECA18Z\""})",
         {"SECA15Z", "SECA16Z", "SECA17Z", "SECA18Z"},
         {"\"code\":\"1\"", "tokens"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = app::HttpReplyBodyReader::read(c.body).logText;
        for (const char* secret : c.secrets)
            EXPECT_FALSE(text.contains(secret)) << secret << " in " << text.toStdString();
        for (const char* kept : c.kept) EXPECT_TRUE(text.contains(kept)) << kept << " not in " << text.toStdString();
    }
}

TEST(LogMasking, ReplyBodiesAreLoggedMaskedAndBoundedWithTheirLength) {
    using app::HttpReplyBodyReader;
    const std::string large(100 * 1000, 'v');
    const std::string chinese = QString(5000, QChar(0x6761)).toStdString();
    struct Case {
        const char* what;
        QByteArray body;
        const char* secret;  // never in the text
        bool cut;            // cut, and the body's length added
    } cases[] = {
        {"small JSON", R"({"code":"000000","data":{"signature":"SIG1","n":1}})", "SIG1", false},
        {"large JSON", QByteArray::fromStdString(json{{"accessKeySecret", "AKS1"}, {"value", large}}.dump()), "AKS1",
         true},
        {"large text", "token=TOK1&x=" + QByteArray::fromStdString(large), "TOK1", true},
        {"deep JSON", QByteArray(100000, '[') + QByteArray(100000, ']'), nullptr, true},
        {"Chinese cut", QByteArray::fromStdString(json{{"value", chinese}}.dump()), nullptr, true},
        // Cut inside a secret value, which then has no closing quote.
        {"text cut in a secret", "<pre>{\"password\":\"" + QByteArray(8000, 'S') + "\"}</pre>", "SSSSSSSS", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = HttpReplyBodyReader::read(c.body).logText;
        if (c.secret) EXPECT_FALSE(text.contains(c.secret)) << text.left(200).toStdString();
        EXPECT_LE(text.size(), HttpReplyBodyReader::kLoggedChars + 30);
        EXPECT_EQ(text.endsWith(QString("... (%1 bytes)").arg(c.body.size())), c.cut) << text.right(60).toStdString();
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    }
    // Below the bound a body is shown whole, masked as the log always did.
    const QByteArray small = cases[0].body;
    EXPECT_EQ(HttpReplyBodyReader::read(small).logText.toStdString(),
              account::LogMask::maskJson(json::parse(small.toStdString())).dump());
}

TEST(ServiceAddresses, ReplyAddressesMustBeHttpsInRelease) {
    struct Case {
        const char* url;
        bool development;
        bool accepted;
    };
    const Case cases[] = {
        {"https://storage.example.com/u", false, true},
        {"wss://asr.example.com/ws", false, true},
        {"http://127.0.0.1:8790/u", false, false},
        {"http://127.0.0.1:8790/u", true, true},
        {"ws://localhost:1/ws", true, true},
        {"http://storage.example.com/u", true, false},
        {"file:///etc/passwd", true, false},
        {"not a url", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(account::ServiceUrls::isAcceptableReplyUrl(QUrl(c.url), c.development), c.accepted);
    }
}
