/*
 * Gathers smaller tests of the app core: language choice from a stored setting and the system
 * locale, localized menu texts, the session event bus, the router's route table and stack, the
 * Registry's put, remove and dispose rules, how a router makes and closes page controllers, and
 * the URL launcher. Registry is process-wide, so each Registry and router test clears it first.
 * Router.TenRoutesAndNavigation uses the shared AppRouter instance; the other router tests build
 * their own. Controller probes count their lifecycle calls into shared counters or lists so the
 * tests can check their order and number.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "l10n/app_localizations.h"
#include "main.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "router/app_pages.h"
#include "router/app_router.h"
#include "services/session_event_bus.h"
#include "store/registry.h"
#include "temp_home.h"
#include "utils/native_application_util.h"

using namespace app;

// A stored "en" or "zh" wins; "system" and unknown values fall back to the system locale, where a
// "zh" prefix gives Chinese and anything else, "C" included, gives English.
TEST(Language, ChoiceTable) {
    struct Case {
        const char* stored;
        const char* systemLocale;
        Language expected;
    } cases[] = {
        {"en", "zh_CN", Language::english},      {"zh", "en_US", Language::chinese},
        {"system", "zh_CN", Language::chinese},  {"system", "zh", Language::chinese},
        {"system", "fr_FR", Language::english},  {"system", "C", Language::english},
        {"klingon", "zh_TW", Language::chinese},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppMain::findLanguage(c.stored, c.systemLocale), c.expected) << c.stored << " / " << c.systemLocale;
}

// Compares the six menu strings of each table in order; the English ones are checked as they
// stand, lower case included.
TEST(Language, MenuTextsPerTable) {
    auto zh = NativeApplicationUtil::menuTextsFor(AppLocalizations::forLocale("zh"));
    auto en = NativeApplicationUtil::menuTextsFor(AppLocalizations::forLocale("en"));
    EXPECT_EQ(QStringList({zh.applicationName, zh.menuAbout, zh.menuUpdate, zh.menuSettings, zh.menuOpen, zh.menuExit}),
              QStringList({"Tallivox", "关于我们", "更新", "设置", "打开", "退出"}));
    EXPECT_EQ(QStringList({en.applicationName, en.menuAbout, en.menuUpdate, en.menuSettings, en.menuOpen, en.menuExit}),
              QStringList({"Tallivox", "About Us", "update", "set up", "open", "exit"}));
}

TEST(SessionEventBus, EveryExpiryReachesTheWatchers) {
    SessionEventBus bus;
    int notices = 0;
    // Counts only true emissions; two notifySessionExpired calls in a row must give two notices,
    // even though the second brings no new value.
    QObject::connect(&bus, &SessionEventBus::isSessionExpiredChanged, [&](bool v) { notices += v ? 1 : 0; });
    bus.notifySessionExpired();
    bus.notifySessionExpired();
    EXPECT_EQ(notices, 2);
}

TEST(Router, TenRoutesAndNavigation) {
    QStringList names;
    for (const AppRoute& r : AppPages::routes()) names << r.name;
    // The route names are compared in order with the ten listed here.
    EXPECT_EQ(names,
              QStringList({"/auth", "/register", "/home", "/file", "/settings", "/development", "/detailTranscribe",
                           "/detailTranslation", "/recordTranscribe", "/recordTranslation"}));
    AppRouter* router = AppRouter::instance();
    EXPECT_TRUE(router->replaceAll("/home"));
    EXPECT_TRUE(router->push("/file"));
    // replace swaps the top entry: /file becomes /detailTranscribe with the argument list {7},
    // leaving /home under it.
    EXPECT_TRUE(router->replace("/detailTranscribe", QVariantList{7}));
    EXPECT_EQ(router->stack(), QStringList({"/home", "/detailTranscribe"}));
    EXPECT_EQ(router->currentArguments(), QVariant(QVariantList{7}));
    // A push to an unknown route returns false and leaves the stack at two entries.
    EXPECT_FALSE(router->push("/nowhere"));
    EXPECT_EQ(router->stack().size(), 2);
    EXPECT_TRUE(router->pop());
    EXPECT_EQ(router->current(), "/home");
}

namespace {
struct Probe : Controller {
    int* closed;
    explicit Probe(int* c) : closed(c) {}
    void onClose() override { ++*closed; }
};
}  // namespace

TEST(Registry, PutKeepsTheFirstAndRemoveClosesNonPermanentOnly) {
    Registry::clear();
    int closed = 0;
    // put keeps the instance already registered for a type, so the second put returns the first
    // and its own probe is never closed.
    auto first = Registry::put(std::make_shared<Probe>(&closed));
    auto second = Registry::put(std::make_shared<Probe>(&closed));
    EXPECT_EQ(first, second);
    // remove closes a non-permanent entry and returns true; after a put with true, remove returns
    // false and the entry stays.
    EXPECT_TRUE(Registry::remove<Probe>());
    EXPECT_EQ(closed, 1);
    Registry::put(std::make_shared<Probe>(&closed), true);
    EXPECT_FALSE(Registry::remove<Probe>());
    EXPECT_TRUE(Registry::isRegistered<Probe>());
}

namespace {
// Writes its close and its destruction into a shared list.
template <int N> struct OrderProbe : Controller {
    QStringList* events;
    explicit OrderProbe(QStringList* e) : events(e) {}
    ~OrderProbe() override { *events << QString("gone %1").arg(N); }
    void onClose() override {
        // While it closes, the entries registered before it are still there.
        *events << QString("close %1 sees %2").arg(N).arg(Registry::isRegistered<OrderProbe<0>>());
    }
};
struct PlainEntry {};
}  // namespace

// dispose goes newest first and lets go of each entry right after its onClose ("gone" follows
// "close"), permanent ones included; PlainEntry is no Controller and goes without a close.
TEST(Registry, DisposeClosesAndLetsGoOfEveryEntryNewestFirstPermanentOnesIncluded) {
    Registry::clear();
    QStringList events;
    Registry::put(std::make_shared<OrderProbe<0>>(&events), true);
    Registry::put(std::make_shared<PlainEntry>(), true);
    Registry::put(std::make_shared<OrderProbe<1>>(&events));
    Registry::put(std::make_shared<OrderProbe<2>>(&events), true);
    Registry::dispose();
    EXPECT_EQ(events,
              QStringList({"close 2 sees 1", "gone 2", "close 1 sees 1", "gone 1", "close 0 sees 0", "gone 0"}));
    EXPECT_FALSE(Registry::isRegistered<PlainEntry>());
    EXPECT_FALSE(Registry::isRegistered<OrderProbe<0>>());
}

namespace {
// Counts the lifecycle calls of each probe type.
template <int N> struct LogicProbe : QObject, Controller {
    // Each N is its own type, so each has its own counters and its own registry key.
    static inline int inits = 0, readies = 0, closed = 0;
    void onInit() override { ++inits; }
    void onReady() override { ++readies; }
    void onClose() override { ++closed; }
};
using HomeLogicProbe = LogicProbe<0>;
using FileLogicProbe = LogicProbe<1>;
}  // namespace

TEST(Router, ARoutesControllersLiveWhileItIsOnTheStack) {
    Registry::clear();
    // Three routes; /file and /detailTranscribe bind the same FileLogicProbe type.
    AppRouter router({{"/home", "pages/home/HomePage.qml", true, {bindController<HomeLogicProbe>()}},
                      {"/file", "pages/file/FilePage.qml", true, {bindController<FileLogicProbe>()}},
                      {"/detailTranscribe",
                       "pages/detail_transcribe/DetailTranscribePage.qml",
                       true,
                       {bindController<FileLogicProbe>()}}});
    router.replaceAll("/home");
    router.push("/file");
    auto fileLogic = Registry::find<FileLogicProbe>();
    ASSERT_TRUE(fileLogic && Registry::isRegistered<HomeLogicProbe>());
    EXPECT_EQ(FileLogicProbe::inits, 1);
    // onReady comes on the next turn of the event loop, once.
    EXPECT_EQ(FileLogicProbe::readies, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(FileLogicProbe::readies, 1);
    // A route that shares a controller keeps the registered instance.
    router.replace("/detailTranscribe");
    EXPECT_EQ(Registry::find<FileLogicProbe>(), fileLogic);
    EXPECT_EQ(FileLogicProbe::closed, 0);
    router.pop();
    EXPECT_FALSE(Registry::isRegistered<FileLogicProbe>());
    EXPECT_EQ(FileLogicProbe::closed, 1);
    EXPECT_TRUE(Registry::isRegistered<HomeLogicProbe>());
    // replaceAll empties the stack, so HomeLogicProbe, whose route left it, is closed.
    router.replaceAll("/file");
    EXPECT_FALSE(Registry::isRegistered<HomeLogicProbe>());
    EXPECT_EQ(HomeLogicProbe::closed, 1);
    // Closed before its turn came: never ready.
    router.replaceAll("/home");
    router.replaceAll("/file");
    QCoreApplication::processEvents();
    // The second init came from replaceAll("/home"), but replaceAll("/file") closed it before the
    // event loop turned, so readies stays at 1.
    EXPECT_EQ(HomeLogicProbe::inits, 2);
    EXPECT_EQ(HomeLogicProbe::readies, 1);
}

TEST(Router, APageLogicLearnsItsRouteAndArguments) {
    Registry::clear();
    // A router over the full route table; its page properties hand the registered
    // DetailTranscribeLogic and its state to the page as "logic" and "pageState".
    AppRouter router({AppPages::routes().begin(), AppPages::routes().end()});
    ASSERT_TRUE(router.replaceAll("/detailTranscribe", QVariantList{7}));
    QVariantMap properties = router.currentPageProperties();
    auto* logic = properties.value("logic").value<DetailTranscribeLogic*>();
    auto* state = properties.value("pageState").value<DetailTranscribeState*>();
    ASSERT_TRUE(logic && state);
    EXPECT_EQ(logic, Registry::find<DetailTranscribeLogic>().get());
    EXPECT_EQ(state, logic->state());
    EXPECT_EQ(state->routeName(), "/detailTranscribe");
    EXPECT_EQ(logic->routeArguments(), QVariant(QVariantList{7}));
    EXPECT_EQ(router.currentPage(), QUrl("qrc:/qt/qml/Tallivox/pages/detail_transcribe/DetailTranscribePage.qml"));
    // Leaves the registry empty for the tests that run after this one.
    Registry::clear();
}

TEST(UrlLauncher, OnlyWebAddressesAreHandedOnAndTheAnswerWaitsForTheOpener) {
    QTemporaryDir dir;
    auto script = [&](const char* name, const QByteArray& body) {
        QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    auto answerOf = [](QFuture<bool> future) {
        EXPECT_TRUE(testing_support::waitUntil([&] { return future.isFinished(); }));
        return future.isFinished() && future.result();
    };
    // The opener sees the address as its one argument and has ended when the answer comes.
    QString seen = dir.filePath("seen");
    // The script sleeps 0.2 s before writing, so an answer given before the opener ended would
    // fail the read below; "|1" is $#, the argument count.
    NativeUrlLauncher::setOpenerForTest(script("opener", "sleep 0.2; printf '%s|%s' \"$1\" \"$#\" > " + seen.toUtf8()));
    EXPECT_TRUE(answerOf(NativeUrlLauncher::openUrlonDefaultBrowser("https://example.com/a?b=c&d=e")));
    QFile written(seen);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("https://example.com/a?b=c&d=e|1"));

    // Other schemes, bare paths, empty text and an http address with no host all answer false.
    for (const char* url :
         {"mailto:someone@example.com", "/etc/passwd", "file:///etc/passwd", "javascript:alert(1)", "", "http://"})
        EXPECT_FALSE(answerOf(NativeUrlLauncher::openUrlonDefaultBrowser(url))) << url;

    struct Case {
        QString opener;
        bool answer;
    } cases[] = {
        {script("fails", "exit 3"), true},  // the exit status is not looked at
        {script("crashes", "kill -KILL $$"), false},
        {dir.filePath("missing"), false},
    };
    for (const Case& c : cases) {
        NativeUrlLauncher::setOpenerForTest(c.opener);
        EXPECT_EQ(answerOf(NativeUrlLauncher::openUrlonDefaultBrowser("https://example.com")), c.answer)
            << qPrintable(c.opener);
    }
    // Puts back xdg-open as the opener, so later tests do not run a script from the removed
    // folder.
    NativeUrlLauncher::setOpenerForTest("xdg-open");
}
