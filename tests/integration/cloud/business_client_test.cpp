// The business client through the signed HTTP client; the stand-in checks every header set.
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "api/business_api.h"
#include "api/cbb_api.h"
#include "build_settings.h"
#include "cloud_fixture.h"
#include "utils/http_reply_body.h"

using app::BusinessApi;
using fake_cloud::Fault;

TEST_F(CloudTest, BusinessCallsCarryVerifiedSignedHeaders) {
    signIn();
    // value_or("") turns a failed call into an empty address, which then fails the startsWith
    // check.
    QString address =
        await(BusinessApi::getAstUrl({{"lang", "cn"}}, app::wire::json{{"targetLang", "en"}})).value.value_or("");
    EXPECT_TRUE(address.startsWith("ws://127.0.0.1:"));
    auto ast = cloud.requestsTo("/Korvane/v1/ast");
    ASSERT_EQ(ast.size(), 1);
    // The query map and the JSON body are merged into one "params" object, with "lang" before
    // "targetLang".
    EXPECT_EQ(ast[0].plain.dump(), R"({"params":{"lang":"cn","targetLang":"en"}})");
    EXPECT_EQ(ast[0].headers["x-sn-id"], build_settings::kDefaultSn);  // no recorder selected
    EXPECT_EQ(ast[0].headers["x-user-id"], app::UserInfo::instance().userId->toUtf8());

    // A custom serial number source is set only around the feedback call.
    app::HttpUtil::instance().setSerialNumberSource([] { return QStringLiteral("ZX8123456789012345A"); });
    app::FeedbackRequest feedback;
    feedback.content = "works";
    auto member = await(BusinessApi::feedback(feedback));
    // It is cleared before the ASSERT, so a failure cannot leave the source set for later
    // requests.
    app::HttpUtil::instance().setSerialNumberSource(nullptr);
    ASSERT_TRUE(member.ok());
    EXPECT_EQ(member.value->code, "000000");
    EXPECT_EQ(cloud.requestsTo("/Korvane/v1/feedback")[0].headers["x-sn-id"], "ZX8123456789012345A");

    auto order = await(BusinessApi::createIstOrder(app::OrderCreateRequest()));
    ASSERT_TRUE(order.ok()) << order.error.toStdString();
    // The order id from the create reply is the key for the result query.
    const QString orderId = order.value->biz->orderId;
    auto result = await(BusinessApi::getIstOrderResult(orderId));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(result.value->biz->status, 2);
    // transcriptResult is JSON text and is parsed again into IstStruct.
    auto transcript = app::IstStruct::fromJson(*result.value->biz->transcriptResult);
    EXPECT_EQ(transcript.datalist->at(0).content, "你好。");
}

TEST_F(CloudTest, AgreementWithoutASession) {
    // The true variant goes out with no session; the fake cloud still checks its signature.
    auto agreement = await(BusinessApi::getAgreement("pc-privacy-agreement", true));
    ASSERT_TRUE(agreement.ok()) << agreement.error.toStdString();
    EXPECT_TRUE(agreement.value->value.contains("pc-privacy-agreement"));
    // Before login the signed empty values are on the wire as empty headers; the stand-in
    // checks the signature over them.
    const auto& headers = cloud.requests().last().headers;
    for (const char* name : {"x-user-id", "x-session", "x-phone-device-id"}) {
        EXPECT_TRUE(headers.contains(name)) << name;
        EXPECT_EQ(headers.value(name), "") << name;
    }
    EXPECT_FALSE(headers.contains("x-model"));
    // The signed variant needs a session and fails before anything is sent.
    auto refused = await(BusinessApi::getAgreement("pc-privacy-agreement", false));
    EXPECT_FALSE(refused.ok());
    // A count of 1 shows the refused signed call sent nothing.
    EXPECT_EQ(cloud.requests().size(), 1);
}

TEST_F(CloudTest, CloudUploadChain) {
    signIn();
    auto auth = await(BusinessApi::getAuthorization({1234, "c", "a.wav"}));
    ASSERT_TRUE(auth.ok()) << auth.error.toStdString();
    const app::AuthorizationResponse& grant = *auth.value->data;
    // The file holds 1234 bytes, matching the size given to getAuthorization.
    QFile audio(dir.filePath("a.wav"));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write(QByteArray(1234, 'a'));
    audio.close();
    auto stored = await(app::CbbApi::uploadFile(audio.fileName(), {{"path", grant.path}}, grant.url,
                                                {{"accessKeyId", grant.accessKeyId}, {"signature", grant.signature}}));
    ASSERT_TRUE(stored.ok()) << stored.error.toStdString();
    EXPECT_FALSE(stored.value->data->objectId.isEmpty());
    // The uploaded body must contain the file bytes unchanged.
    EXPECT_TRUE(cloud.requestsTo("/storage/upload")[0].body.contains(QByteArray(1234, 'a')));

    app::UploadCallbackRequest callback;
    // The callback registers the objectId returned by storage under the uploaded file's name and
    // size.
    callback.cloudFileDTOS << app::UploadCallbackFile{"a.wav", stored.value->data->objectId, "wav", 1234, 1000};
    auto registered = await(BusinessApi::uploadCallback(callback));
    ASSERT_TRUE(registered.ok()) << registered.error.toStdString();
    // The count uses the path exactly as the client sends it, with the double slash.
    EXPECT_EQ(cloud.requestsTo("/cloud//v2/upload/callback").size(), 1);

    // A storage address that is neither https nor loopback is refused before anything is sent.
    auto refused = await(app::CbbApi::uploadFile(audio.fileName(), {}, "http://storage.example.com/up", {}));
    EXPECT_TRUE(refused.error.startsWith("请求失败: "));
    // A missing local file fails even with the granted address.
    auto missing = await(app::CbbApi::uploadFile(dir.filePath("none.wav"), {}, grant.url, {}));
    EXPECT_FALSE(missing.ok());
}

// The same fault is set on both endpoints. getAstUrl turns every fault except WrongTypes into an
// empty value, while feedback fails on every fault except SessionInvalid, whose code comes back as
// the reply value.
TEST_F(CloudTest, BusinessFaults) {
    signIn();
    struct Case {
        Fault fault;
        bool astFails;  // getAstUrl answers "" for transport errors; only a type error fails it
    };
    for (Case c : {Case{Fault::Status500, false}, Case{Fault::Hang, false}, Case{Fault::Close, false},
                   Case{Fault::NonJson, false}, Case{Fault::WrongTypes, true}, Case{Fault::Huge, false},
                   Case{Fault::SessionInvalid, false}}) {
        SCOPED_TRACE(int(c.fault));
        cloud.setFault("/Korvane/v1/ast", c.fault);
        cloud.setFault("/Korvane/v1/feedback", c.fault);
        auto ast = await(BusinessApi::getAstUrl({}));
        EXPECT_EQ(!ast.ok(), c.astFails);
        if (ast.ok()) EXPECT_EQ(*ast.value, "");
        auto feedback = await(BusinessApi::feedback({}));
        if (c.fault == Fault::SessionInvalid)
            EXPECT_EQ(feedback.value->code, "020002");
        else
            EXPECT_FALSE(feedback.ok());
    }
}

TEST_F(CloudTest, HeaderValuesWithLineBreaksAreRefused) {
    signIn();
    // A CR LF inside a header value would start a new header, so the request must be refused.
    app::UserInfo::instance().userId = "1\r\nX-Injected: 1";
    // HttpUtil is called directly, so the refusal is checked at the HTTP layer and not in
    // BusinessApi.
    auto r = await(app::HttpUtil::instance().request(cloud.baseUrl() + "/Korvane/v1/feedback", "POST"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(cloud.requests().isEmpty());
}

TEST_F(CloudTest, LargeRepliesAreAnsweredAndLoggedInPartWithTheirLength) {
    // Only log text written after this point is inspected.
    const qsizetype before = readLogs().size();
    const QString address = cloud.baseUrl() + "/Korvane/v1/introduction/info/";
    // Above what is read on the event loop and below the fixture's 1 MiB cap.
    QString html = "<p>" + QString(200 * 1000, QChar(0x6761)) + "</p>";
    cloud.setAgreementText("large", html);
    auto large = await(app::HttpUtil::instance().getAgreementData(address + "large"));
    ASSERT_TRUE(large.ok) << large.errorMessage.toStdString();
    EXPECT_GT(large.body.size(), app::HttpReplyBodyReader::kInlineBytes);
    EXPECT_EQ(QString::fromStdString((*large.data)["data"]["value"].get<std::string>()), html);
    // The viewer's way: decoded on a worker, answered on the event loop.
    QString shown;
    auto agreement = BusinessApi::getAgreement("large", true)
                         .then(QCoreApplication::instance(), [&](const app::ApiResult<app::AgreementResponse>& r) {
                             EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                             shown = r.ok() ? r.value->value : r.error;
                         });
    awaitVoid(agreement);
    EXPECT_EQ(shown, html);

    const QString logs = readLogs().mid(before);
    // The last success block belongs to the most recent request, the getAgreement call.
    const qsizetype block = logs.lastIndexOf("[request successful]");
    ASSERT_GE(block, 0);
    // The +1 skips the newline, so the slice starts at "data: ".
    const qsizetype start = logs.indexOf("\ndata: ", block) + 1;
    const QString data = logs.mid(start, logs.indexOf('\n', start) - start);
    EXPECT_TRUE(data.startsWith(R"(data: {"code":"000000")")) << data.left(80).toStdString();
    // The logged data must end with the elision and the full body's byte count.
    EXPECT_TRUE(data.endsWith(QString("... (%1 bytes)").arg(large.body.size()))) << data.right(80).toStdString();
    // 40 characters cover the "data: " prefix and the length suffix.
    EXPECT_LE(data.size(), app::HttpReplyBodyReader::kLoggedChars + 40);

    // Beyond the cap the reply is stopped and refused with its reason.
    cloud.setAgreementText("too-large", QString(1024 * 1024, 'a'));
    auto refused = await(app::HttpUtil::instance().getAgreementData(address + "too-large"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorMessage, "reply larger than 1048576 bytes");
}
