// The host's application and background channels, driven from the library's side.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "app_delegate.h"
#include "factory/channels.h"
#include "host_texts.h"
#include "main_window.h"
#include "platform/process_activity.h"
#include "temp_home.h"

using namespace channel;
using testing_support::waitUntil;

namespace {

// Fixture: the window's messenger carries both channels. Two MethodChannels on its app side act as
// the library, calling the host's handlers by name.
struct Host : ::testing::Test {
    host::AppDelegate delegate;
    host::MainWindow window;
    MethodChannel app{window.messenger().appSide(), "native_application_factory"};
    MethodChannel background{window.messenger().appSide(), "background_activity_factory"};

    // The handlers are registered against this window and delegate. The texts are reset to
    // defaults so each test starts from the default menu texts, such as "关于我们".
    void SetUp() override {
        delegate.setMainWindow(&window);
        host::registerApplicationMethodChannel(&window, &delegate);
        host::registerBackgroundActivityChannel(&window);
        host::HostTexts::current() = host::HostTexts::defaults();
    }
    // Invokes the method and waits for its future. A timeout is recorded as a failure and the
    // result is still read.
    MethodReply call(MethodChannel& channel, const std::string& method, Value args = {}) {
        auto future = channel.invoke(method, std::move(args));
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }
    // The one argument map that init accepts: nine keys, logEnable a bool and the other eight
    // strings.
    static ValueMap completeInit() {
        return makeMap({{"logPath", (testing_support::temporaryHome() + "/logs").toStdString()},
                        {"logEnable", false},
                        {"applicationName", "Tallivox"},
                        {"menuAbout", "About Us"},
                        {"menuUpdate", "update"},
                        {"menuSettings", "set up"},
                        {"menuOpen", "open"},
                        {"menuExit", "exit"},
                        {"menuAboutCopyrightTip", "small print"}});
    }
};

// Erase-remove over the entries, dropping every entry whose key string equals key.
ValueMap without(ValueMap map, const std::string& key) {
    map.erase(std::remove_if(map.begin(), map.end(), [&](const auto& e) { return e.first.asString() == key; }),
              map.end());
    return map;
}
// Replaces the value of each entry keyed key. A key not present leaves the map as it was.
ValueMap with(ValueMap map, const std::string& key, Value value) {
    for (auto& e : map)
        if (e.first.asString() == key) e.second = value;
    return map;
}

}  // namespace

TEST_F(Host, InitRefusesAnythingButTheNineTypedKeys) {
    // Each bad argument breaks one rule: no value, a bare string, a missing key, logEnable as a
    // string or an int, a null text, or a non-string key. All of them get the same INVALID_ARGS
    // reply.
    const std::vector<Value> bad = {
        Value(),
        Value("logPath"),
        Value(without(completeInit(), "menuAboutCopyrightTip")),
        Value(with(completeInit(), "logEnable", "true")),
        Value(with(completeInit(), "logEnable", 1)),
        Value(with(completeInit(), "menuExit", Value())),
        Value(ValueMap{{Value(1), Value("x")}}),
    };
    for (const Value& args : bad) {
        MethodReply r = call(app, "init", args);
        EXPECT_EQ(r.kind, MethodReply::Kind::Error);
        EXPECT_EQ(r.errorCode, "INVALID_ARGS");
        EXPECT_EQ(r.errorMessage, "Missing paths");
    }
    EXPECT_EQ(host::HostTexts::current().menuAbout, "关于我们");  // unchanged

    // The complete map returns true and replaces the texts, including menuAboutCopyrightTip.
    MethodReply ok = call(app, "init", Value(completeInit()));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value, Value(true));
    EXPECT_EQ(host::HostTexts::current().menuAbout, "About Us");
    EXPECT_EQ(host::HostTexts::current().menuAboutCopyrightTip, "small print");
}

TEST_F(Host, ResourceUsageAndUnknownMethods) {
    MethodReply usage = call(app, "getResourceUsage");
    ASSERT_TRUE(usage.value.isString());
    QRegularExpression format(R"(^Memory: \d+\.\d\d MB \| CPU: \d+\.\d\d%$)");
    EXPECT_TRUE(format.match(QString::fromStdString(usage.value.asString())).hasMatch()) << usage.value.asString();
    // section(' ', 1, 1) takes the second space-separated field, the memory figure in MB. For
    // "Memory: 12.34 MB | CPU: 0.50%" that is 12.34.
    EXPECT_GT(QString::fromStdString(usage.value.asString()).section(' ', 1, 1).toDouble(), 1.0);
    EXPECT_EQ(call(app, "somethingElse").kind, MethodReply::Kind::NotImplemented);
    EXPECT_EQ(call(background, "somethingElse").kind, MethodReply::Kind::NotImplemented);
}

// Each begin replaces the one held activity's reason. A missing or non-string reason falls back to
// the default text. A second end, with no activity held, still succeeds with null.
TEST_F(Host, BackgroundActivityHoldsAtMostOne) {
    EXPECT_TRUE(call(background, "beginBackgroundTask", Value(makeMap({{"reason", "send file"}}))).ok());
    EXPECT_EQ(window.backgroundActivity->reason(), "send file");
    EXPECT_TRUE(call(background, "beginBackgroundTask").ok());
    EXPECT_EQ(window.backgroundActivity->reason(), "Performing a long-running task");
    EXPECT_TRUE(call(background, "beginBackgroundTask", Value(makeMap({{"reason", 5}}))).ok());
    EXPECT_EQ(window.backgroundActivity->reason(), "Performing a long-running task");
    MethodReply end1 = call(background, "endBackgroundTask");
    MethodReply end2 = call(background, "endBackgroundTask");
    EXPECT_TRUE(end1.ok() && end1.value.isNull());
    EXPECT_TRUE(end2.ok() && end2.value.isNull());
    EXPECT_EQ(window.backgroundActivity, nullptr);
}

TEST_F(Host, MenuCallsReachTheLibrary) {
    std::vector<std::string> received;
    // The library-side handler records each method name and answers success, so the delegate's
    // calls finish.
    app.setMethodCallHandler([&](const MethodCall& c, const MethodResult& r) {
        received.push_back(c.method);
        r.success();
    });
    delegate.openExit();
    delegate.checkUpdate();
    delegate.openSettings();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    // The three menu actions reach the library in the order they were made.
    EXPECT_EQ(received, (std::vector<std::string>{"menuOnExit", "menuOnUpdate", "menuOnSettings"}));
}
