// The saved session, automatic login choosing the first route, and the periodic check.
#include <unistd.h>
#include <QFile>
#include <QPromise>
#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "cloud_fixture.h"
#include "lib_account_api/account_sdk_bridge.h"
#include "router/app_router.h"
#include "services/session_checker.h"
#include "services/session_event_bus.h"
#include "store/login_session_manager.h"
#include "utils/aes_utils.h"

using app::LoginSessionManager;
using app::SessionChecker;

namespace {
// Reads a string member of a fake-cloud JSON object as a QString; the key must hold a JSON string,
// as session, sign and userid do in the objects the fake cloud issues.
QString text(const fake_cloud::json& j, const char* key) { return QString::fromStdString(j[key].get<std::string>()); }

// Check answers that the test releases by hand.
class HeldChecks : public account::AccountSdkBridge {
public:
    // Both arguments are ignored: each call starts a new promise, keeps it in held and returns its
    // future, so the check stays pending until answer releases it; the first check asked for is
    // index 0.
    QFuture<QVariantMap> checkSession(const QString&, const QString&) override {
        held << std::make_shared<QPromise<QVariantMap>>();
        held.last()->start();
        return held.last()->future();
    }
    // Gives the index-th pending check a map holding only "code", then finishes it so the waiting
    // future sees that result; index must be below held.size().
    void answer(int index, const QString& code) {
        held[index]->addResult(QVariantMap{{"code", code}});
        held[index]->finish();
    }
    // Shared ownership keeps each promise alive after checkSession returns, so a later answer can
    // still reach it.
    QList<std::shared_ptr<QPromise<QVariantMap>>> held;
};

class SessionTest : public CloudTest {
protected:
    // The 30 ms check interval and 10 ms expiry pause let several periodic checks happen within
    // the tests' 100 ms waits.
    void SetUp() override {
        CloudTest::SetUp();
        bus = app::Registry::put(std::make_shared<app::SessionEventBus>(), true);
        SessionChecker::instance().setIntervalMs(30);
        SessionChecker::instance().setExpiryPauseMs(10);
        // Set on every start because AutoLoginTimesOutWhenTheCheckNeverAnswers lowers it to 100
        // ms, and the setting is static and would carry into later tests.
        app::LoginSessionManager::setAutoLoginTimeoutMs(15000);
    }
    void TearDown() override {
        // Drops any HeldChecks override so checks in the next test reach the fake cloud again.
        account::AccountSdkPlatform::setInstance(nullptr);
        SessionChecker::instance().start();  // a fresh generation: old answers are dropped
        CloudTest::TearDown();
    }
    // Has the fake cloud issue a session for kPhone, stores its session, sign and userid through
    // saveSession and waits for the save; the issued JSON is returned so a case can expire that
    // session or compare stored values with it.
    fake_cloud::json saveIssuedSession() {
        fake_cloud::json s = cloud.issueSession(kPhone);
        awaitVoid(LoginSessionManager::saveSession(kPhone, text(s, "session"), text(s, "sign"), text(s, "userid")));
        return s;
    }
    std::shared_ptr<app::SessionEventBus> bus;
};
}  // namespace

TEST_F(SessionTest, FirstRouteFollowsTheSavedSession) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString route;
        int checks;  // requests to /session/check
    };
    // Each case prepares the stored state, then asks for the first route; checks is the number of
    // new /session/check requests expected, 0 for the cleared session because nothing stored means
    // nothing to check.
    const Case cases[] = {
        {"accepted session", [this] { saveIssuedSession(); }, "/home", 1},
        {"expired session", [this] { cloud.expireSession(text(saveIssuedSession(), "session")); }, "/auth", 1},
        {"cleared session", [] { awaitVoid(LoginSessionManager::clearSession()); }, "/auth", 0},
        {"service hangs",
         [this] {
             saveIssuedSession();
             cloud.setFault("/session/check", fake_cloud::Fault::Hang);
         },
         "/auth", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake cloud's request log grows across cases, so each case counts only the requests
        // made after this point.
        const int before = cloud.requestsTo("/session/check").size();
        // Clears the in-memory login so a session set by the previous case cannot decide this one.
        app::UserInfo::instance() = app::UserInfo();
        c.prepare();
        EXPECT_EQ(await(LoginSessionManager::firstRoute()), c.route);
        EXPECT_EQ(cloud.requestsTo("/session/check").size() - before, c.checks);
        // The in-memory session is set exactly when the route is /home.
        EXPECT_EQ(app::UserInfo::instance().session.has_value(), c.route == "/home");
        // Removes the Hang fault so it cannot reach later checks.
        cloud.clearFaults();
    }
    // The saved values stay after a refused start.
    EXPECT_TRUE(app::PrefUtil::getString("session").has_value());
}

// A check whose reply the client refuses (over the 4 MiB cap, or nested a million levels deep) is a
// failed exchange, not a verdict on the session: at start it opens the login screen, as any failed
// check there does, but the saved session stays, so the next start with a good answer goes home;
// during the run it changes nothing.
TEST_F(SessionTest, ARefusedCheckReplyKeepsTheSavedSession) {
    // Sets the 4 MiB reply cap the case above names; the first two values are passed as they
    // stand.
    account::AccountAPI::getInstance().setBounds({10000, 30000, 4 * 1024 * 1024});
    // One million '[' plus one million ']' is about 2,000,000 bytes, well under the 4 MiB cap, so
    // this reply is refused for its depth, not its size.
    const int depth = 1000 * 1000;
    const std::pair<const char*, std::function<void()>> refusals[] = {
        {"over the size cap", [this] { cloud.setFault("/session/check", fake_cloud::Fault::Huge); }},
        {"nested a million levels",
         [this] {
             cloud.setAnswer(
                 "/session/check", 200,
                 R"({"code":"000000","desc":"ok","data":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}");
         }},
    };
    int expiries = 0;
    // The checker is a singleton that outlives the test, so the connection is kept and removed at
    // the end.
    auto connection = QObject::connect(&SessionChecker::instance(), &SessionChecker::expired, [&] { ++expiries; });
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        // A freshly issued session for each refusal, so the second case does not depend on the
        // first.
        const fake_cloud::json s = saveIssuedSession();
        app::UserInfo::instance() = app::UserInfo();
        refuse();
        // Waits up to 40000 ms for the refused exchange to end.
        EXPECT_EQ(await(LoginSessionManager::firstRoute(), 40000), "/auth");
        EXPECT_FALSE(app::UserInfo::instance().session);
        // The session stays in the secret store and the user id in the preferences: the refusal
        // deleted nothing.
        EXPECT_EQ(await(app::SecretStore::instance()->read("session")), text(s, "session"));
        EXPECT_EQ(app::PrefUtil::getString("userId"), text(s, "userid"));

        // During the run: checks that fail this way leave the login as it is.
        app::UserInfo::instance().userId = text(s, "userid");
        // Restores the in-memory login, since the periodic checker needs a session to check.
        app::UserInfo::instance().session = text(s, "session");
        const qsizetype before = cloud.requestsTo("/session/check").size();
        SessionChecker::instance().start();
        // Two more requests show the checker keeps ticking after refused replies instead of
        // stopping or expiring the login.
        ASSERT_TRUE(QTest::qWaitFor([&] { return cloud.requestsTo("/session/check").size() >= before + 2; },
                                    testing_support::kLoadedMachineWaitMs));
        EXPECT_EQ(expiries, 0);
        EXPECT_EQ(app::UserInfo::instance().session, text(s, "session"));
        EXPECT_EQ(await(app::SecretStore::instance()->read("session")), text(s, "session"));

        SessionChecker::instance().start();  // a fresh generation: answers still under way are dropped
        // With the faults and canned answers gone, the fake cloud answers normally again.
        cloud.clearFaults();
        cloud.clearAnswers();
        app::UserInfo::instance() = app::UserInfo();
        // The same stored session now leads home, showing the refused check left it usable.
        EXPECT_EQ(await(LoginSessionManager::firstRoute()), "/home");
    }
    QObject::disconnect(connection);
}

TEST_F(SessionTest, AutoLoginTimesOutWhenTheCheckNeverAnswers) {
    // Every check stays pending, so auto-login can only end by its timeout.
    auto held = std::make_shared<HeldChecks>();
    account::AccountSdkPlatform::setInstance(held);
    saveIssuedSession();
    LoginSessionManager::setAutoLoginTimeoutMs(100);
    EXPECT_EQ(await(LoginSessionManager::firstRoute()), "/auth");
    // "000000" is the code the logout below expects on success; answering after the 100 ms timeout
    // must not log in, which is checked after 20 ms of event processing.
    held->answer(0, "000000");  // too late: changes nothing
    QTest::qWait(20);
    EXPECT_FALSE(app::UserInfo::instance().session);
}

TEST_F(SessionTest, ExpiryNoticeClearsTheSessionAndReturnsToAuth) {
    // The in-memory login mirrors the stored one, so the expiry path has both to clear.
    fake_cloud::json s = saveIssuedSession();
    app::UserInfo::instance().userId = text(s, "userid");
    app::UserInfo::instance().session = text(s, "session");
    app::UserInfo::instance().phone = kPhone;
    int aborted = 0, notices = 0, expiries = 0;
    QObject::connect(bus.get(), &app::SessionEventBus::isSessionExpiredChanged, [&] { ++notices; });
    QObject::connect(&SessionChecker::instance(), &SessionChecker::expired, [&] { ++expiries; });
    // Counts the transfer-abort hook the expiry calls; it is reset at the end because the lambda
    // captures a local.
    SessionChecker::instance().setAbortTransfers([&] { ++aborted; });
    SessionChecker::instance().start();
    // About three 30 ms ticks with a valid session, during which no notice may be sent.
    QTest::qWait(100);
    EXPECT_EQ(notices, 0);  // valid: nothing happens
    cloud.expireSession(text(s, "session"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return expiries > 0; }, testing_support::kLoadedMachineWaitMs));
    // The extra wait lets any duplicate notice, expiry or abort arrive before the exact counts of
    // one below.
    QTest::qWait(100);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(expiries, 1);
    EXPECT_EQ(aborted, 1);
    EXPECT_FALSE(SessionChecker::instance().isRunning());
    EXPECT_EQ(app::AppRouter::instance()->current(), "/auth");
    EXPECT_FALSE(app::UserInfo::instance().session);
    // The phone stays in memory while every stored key, phone included, reads back as an empty
    // string.
    EXPECT_EQ(app::UserInfo::instance().phone, kPhone);
    for (const char* key : {"userId", "session", "sign", "phone"}) EXPECT_EQ(app::PrefUtil::getString(key), "") << key;
    SessionChecker::instance().setAbortTransfers(nullptr);
}

TEST_F(SessionTest, LateInvalidAnswerForAReplacedSessionIsIgnored) {
    auto held = std::make_shared<HeldChecks>();
    account::AccountSdkPlatform::setInstance(held);
    // A logged-in user whose session "old" is what the first held check asks about.
    app::UserInfo::instance().userId = "1";
    app::UserInfo::instance().session = "old";
    int expiries = 0;
    auto connection = QObject::connect(&SessionChecker::instance(), &SessionChecker::expired, [&] { ++expiries; });
    SessionChecker::instance().start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->held.size() == 1; }, testing_support::kLoadedMachineWaitMs));
    QTest::qWait(100);
    // After about three more ticks there is still one held check, since a tick is skipped while
    // one is pending.
    EXPECT_EQ(held->held.size(), 1);            // ticks are skipped while a check is in flight
    app::UserInfo::instance().session = "new";  // a new login in the meantime
    // The expired verdict arrives for "old" after "new" took its place, and must not end the newer
    // login.
    held->answer(0, SessionChecker::kExpiredCode);
    QTest::qWait(100);
    EXPECT_EQ(expiries, 0);
    EXPECT_EQ(app::UserInfo::instance().session, "new");
    QObject::disconnect(connection);
}

TEST_F(SessionTest, LogsHoldNoSecretsAfterLoginCheckAndLogout) {
    // Only log lines written after this count are inspected.
    const int linesBefore = readLogs().size();

    // The reply's data field is itself a JSON string; its msgid is passed to loginByCode.
    QVariantMap sent = await(account::AccountSdk::sendLoginCode(kPhone));
    const QString msgId = QString::fromStdString(
        nlohmann::json::parse(sent["data"].toString().toStdString())["msgid"].get<std::string>());
    QVariantMap login = await(account::AccountSdk::loginByCode(kPhone, fake_cloud::kSmsCode, msgId, 604800));
    // completeLogin fills UserInfo, whose session is read next.
    ASSERT_TRUE(LoginSessionManager::completeLogin(login, kPhone));
    const QString session = *app::UserInfo::instance().session;
    const QString sign = QString::fromStdString(
        nlohmann::json::parse(login["data"].toString().toStdString())["sign"].get<std::string>());
    QTest::qWait(100);  // a few checks
    // The token in this address's query must not reach the logs.
    auto agreement =
        await(app::HttpUtil::instance().request(cloud.baseUrl() + "/Korvane/v1/feedback?token=tok-in-url", "POST"));
    EXPECT_TRUE(agreement.ok);
    cloud.setFault("/Korvane/v1/ast", fake_cloud::Fault::Close);  // an error text that repeats the address
    // A failing request whose address carries the session in its query.
    await(app::HttpUtil::instance().request(cloud.baseUrl() + "/Korvane/v1/ast?session=" + session, "POST"));
    EXPECT_EQ(await(account::AccountSdk::exitForLogout(session, *app::UserInfo::instance().userId))["code"], "000000");
    awaitVoid(LoginSessionManager::clearSession());
    app::UserInfo::instance().clear();
    // Combines this test's app log lines with the lines collected in accountLines.
    const QString logs = readLogs().mid(linesBefore) + accountLines.join('\n');
    // Both log sources must have written request lines, so the checks below cannot pass on empty
    // logs.
    ASSERT_TRUE(logs.contains("request begin"));
    ASSERT_TRUE(logs.contains("REQUEST START"));
    // The session, the sign, the session in its AES form, the SMS code, the build's access key
    // pair and the URL token.
    const QStringList secrets = {session,
                                 sign,
                                 app::AESUtil::base64Encrypt(session),
                                 fake_cloud::kSmsCode,
                                 build_settings::kAccessKeyId,
                                 build_settings::kAccessKeySecret,
                                 "tok-in-url"};
    for (const QString& secret : secrets)
        EXPECT_FALSE(logs.contains(secret))
            << secret.toStdString() << " in " << logs.mid(logs.indexOf(secret) - 100, 200).toStdString();
    // Every signature header the fake cloud received must also be missing from the logs.
    for (const auto& request : cloud.requests())
        if (request.headers.contains("new-signature"))
            EXPECT_FALSE(logs.contains(QString::fromLatin1(request.headers["new-signature"])));
}

TEST_F(SessionTest, WithoutASecretServiceTheSessionGoesToTheOwnerOnlyPreferences) {
    // A per-user bus socket could still be reached without the variable, so the case runs only
    // where none exists.
    if (QFile::exists(QStringLiteral("/run/user/%1/bus").arg(getuid()))) GTEST_SKIP() << "a session bus exists here";
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without the bus address the keychain store cannot reach a secret service.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    const int warningsBefore = readLogs().count("no secret store");
    // A new keychain store, so its first save meets the missing service here.
    app::SecretStore::setInstance(std::make_shared<app::KeychainSecretStore>());
    awaitVoid(LoginSessionManager::saveSession(kPhone, "the-session", "the-sign", "42"));
    awaitVoid(LoginSessionManager::saveSession(kPhone, "the-session-2", "the-sign-2", "42"));
    // The second save replaced the first value.
    EXPECT_EQ(await(app::SecretStore::instance()->read("session")), "the-session-2");
    EXPECT_EQ(app::PrefUtil::getString("userId"), "42");
    QFile prefs(app::PreferenceStore::instance().filePath());
    // 0x0077 covers the read, write and execute bits of group and others.
    EXPECT_EQ(prefs.permissions() & 0x0077, 0);  // nothing for group and others
    EXPECT_EQ(prefs.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Two saves, but the missing store is reported once.
    EXPECT_EQ(readLogs().count("no secret store") - warningsBefore, 1);
    // The address is put back only if one was set; an unset one stays unset.
    if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
