// The recording cards' logic: choices into the shared card state, their reports, the real-time
// switch, the start and its guard, and the automatic restart.
#include <QSignalSpy>

#include "home_fixture.h"
#include "pages/home/home_logic.h"
#include "pages/home/recording_card_logic.h"

using app::RecordingCardLogic;
using app::RecordingCardType;
using home_test::HomeTest;
using testing_support::waitUntil;

namespace {

// Two card logics that share one card state: the translation card's type is set before either card
// is shown, and the transcribe card keeps the type it is built with, which the start tests below
// show opens the transcribe screen. state() goes through the transcribe card, but the first test
// shows both cards return the same card(), so either would reach the same state.
struct Cards {
    RecordingCardLogic transcribe, translation;
    Cards() {
        translation.setCardType(RecordingCardType::Translation);
        transcribe.shown();
        translation.shown();
    }
    app::HomeBasicCardState* state() { return transcribe.card()->state(); }
};

// Builds the map that languageReported() takes. languageType defaults to an invalid QVariant, so
// only a caller that passes a type sets one: the first test passes 2 and finds it in the state's
// transcribeLanguageType and in the card's transcribeLanguageType().
QVariantMap language(const QString& code, const QString& label, const QString& group, QVariant type = {}) {
    return {{"code", code}, {"label", label}, {"group", group}, {"languageType", type}};
}

// Each choice lands only in its own card's fields of the shared state. It reports an event whose
// id differs by card: FD2505… for the translation card and FD2504… for the transcribe card.
TEST_F(HomeTest, ChoicesGoToTheirOwnCardWithTheirReports) {
    Cards cards;
    // Since both cards return one controller, every state() read below sees what either card
    // wrote.
    EXPECT_EQ(cards.transcribe.card(), cards.translation.card());  // one shared controller
    EXPECT_EQ(cards.state()->translationSourceCode(), "cn");
    EXPECT_EQ(cards.state()->translationSourceLabel(), "普通话");

    // The translation card's mode choice leaves the transcribe mode at "meeting", the value it had
    // before any choice.
    cards.translation.chooseMode("media", "音视频模式");
    EXPECT_EQ(cards.state()->translationMode(), "media");
    EXPECT_EQ(cards.state()->transcribeMode(), "meeting");
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2505001001");
    EXPECT_EQ(app::LogReportUtils::lastEvent()["udmap"]["sceneMode"], "音视频模式");

    // A language that carries a type fills all four transcribe fields: code, label, group and the
    // type.
    cards.transcribe.languageReported(language("cn", "中英混说", "chinese", 2));
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2504001002");
    EXPECT_EQ(app::LogReportUtils::lastEvent()["udmap"]["language"], "中英混说");
    EXPECT_EQ(cards.state()->transcribeLanguageCode(), "cn");
    EXPECT_EQ(cards.state()->transcribeLanguageLabel(), "中英混说");
    EXPECT_EQ(cards.state()->transcribeLanguageGroup(), "chinese");
    EXPECT_EQ(cards.state()->transcribeLanguageType, 2);
    EXPECT_EQ(cards.transcribe.transcribeLanguageType(), QVariant(2));

    // A translation language in the "target" group sets the target code; the transcribe language
    // set just before stays "cn".
    cards.translation.languageReported(language("ja", "日语", "target"));
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2505001002");
    EXPECT_EQ(cards.state()->translationTargetCode(), "ja");
    EXPECT_EQ(cards.state()->transcribeLanguageCode(), "cn");

    // The marquee's key holds the card's own mode label: a mode change of one card changes only
    // its key; the swap changes the pair chip's order and nothing else.
    const QString transcribeKey = cards.transcribe.chipKey();
    // Both keys are taken before the translation card's mode changes, so each can be compared with
    // its later value.
    const QString translationKey = cards.translation.chipKey();
    cards.translation.chooseMode("meeting", "会议模式");
    EXPECT_EQ(cards.transcribe.chipKey(), transcribeKey);
    EXPECT_NE(cards.translation.chipKey(), translationKey);
    // The transcribe key joins a leading false, the transcribe language label and the transcribe
    // card's own mode label with hyphens. Its mode was never changed, so 会议模式 is its own label,
    // not the one the translation card just chose.
    EXPECT_EQ(cards.transcribe.chipKey(), "false-中英混说-会议模式");
    // After the swap the pair chip, chips() entry 1, lists the target label (日语) first and the
    // source label (普通话) second. The codes in the state stay as they were.
    cards.translation.swapDirection();
    const QVariantMap pair = cards.translation.chips().at(1).toMap();
    EXPECT_EQ(pair.value("first"), "日语");
    EXPECT_EQ(pair.value("second"), "普通话");
    EXPECT_EQ(cards.state()->translationTargetCode(), "ja");
    EXPECT_EQ(cards.state()->translationSourceCode(), "cn");
}

// Only switching real-time on consults the network. Online it turns on and reports FD2505001003
// with no toast; offline it stays off, shows one toast and reports nothing.
TEST_F(HomeTest, RealtimeSwitchNeedsTheNetworkOnlyToGoOn) {
    struct Case {
        bool network;
        bool expected;
        QString event;
        std::vector<QString> toasts;
    };
    const Case cases[] = {
        {true, true, "FD2505001003", {}},
        {false, false, "", {"无网络，请检查网络后重试"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        // A fresh presenter for each case, so the toasts compared belong to this case alone.
        recorder_test::Presenter presenter;
        setNetwork(c.network);
        Cards cards;
        // The network check answers later, so the wait ends on whichever outcome the case takes: a
        // newly accepted event (online) or a toast (offline).
        const int before = app::LogReportUtils::acceptedEvents();
        cards.translation.switchRealtime(true);
        ASSERT_TRUE(waitUntil(
            [&] { return app::LogReportUtils::acceptedEvents() > before || !presenter.toasts.empty(); }, 5000));
        EXPECT_EQ(cards.translation.realtime(), c.expected);
        // The translation card's switch never touches the transcribe card's real-time flag.
        EXPECT_FALSE(cards.transcribe.realtime());
        EXPECT_EQ(presenter.toasts, c.toasts);
        if (!c.event.isEmpty()) EXPECT_EQ(app::LogReportUtils::lastEventId(), c.event);

        // Switching off never asks the network.
        setNetwork(false);
        // Real-time is put on directly in the state with the network down, so the switch-off has
        // something to turn off, and the offline state shows it needs no check.
        cards.state()->setTranslationRealtime(true);
        cards.translation.switchRealtime(false);
        EXPECT_FALSE(cards.translation.realtime());
        EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2505001004");
        // Drops the registered HomeBasicCardLogic type before the next case builds its cards.
        app::Registry::removeType(typeid(app::HomeBasicCardLogic), true);
    }
}

// Each case sets the state directly (language, order, real-time flags, mode), then presses start
// twice. The test checks the single project made and the route's arguments.
TEST_F(HomeTest, StartMakesOneProjectAndOpensTheRecordingScreen) {
    struct Case {
        const char* name;
        RecordingCardType type;
        bool network, sourceFirst;
        QString route, scene, src, target;
        bool realtime = true;
    };
    const Case cases[] = {
        {"transcribe", RecordingCardType::Transcribe, true, true, "/recordTranscribe", "transcribe", "cn_henan", ""},
        {"translation", RecordingCardType::Translation, true, true, "/recordTranslation", "translation", "cn", "fr"},
        // Flipped: the chosen language is spoken, the fixed one is the target.
        {"flipped", RecordingCardType::Translation, true, false, "/recordTranslation", "translation", "fr", "cn"},
        // Without a network the recording starts without real-time recognition.
        {"offline", RecordingCardType::Transcribe, false, true, "/recordTranscribe", "transcribe", "cn_henan", ""},
        // With real-time recognition off the screen opens before the check answers; its warning
        // still comes.
        {"offline, real-time off", RecordingCardType::Translation, false, true, "/recordTranslation", "translation",
         "cn", "fr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The router is reset to /home first, so the wait for the case's route cannot pass on a
        // route left from an earlier case.
        app::AppRouter::instance()->replaceAll("/home");
        recorder_test::Presenter presenter;
        setNetwork(c.network);
        RecordingCardLogic card;
        card.setCardType(c.type);
        card.shown();
        card.languageReported(c.type == RecordingCardType::Transcribe ? language("cn_henan", "河南话", "chinese")
                                                                      : language("fr", "法语", "target"));
        // sourceFirst false gives the flipped case: src "fr" and target "cn" instead of "cn" and
        // "fr".
        card.card()->state()->setSourceFirst(c.sourceFirst);
        card.card()->state()->setTranscribeRealtime(c.realtime);
        card.card()->state()->setTranslationRealtime(c.realtime);
        card.chooseMode("media", "音视频模式");
        // The count before the presses lets the test check that two presses made exactly one
        // project.
        const qsizetype before = projects().size();

        // A double click: the second press comes while the first is still checking the network.
        card.startRecordOrTrans();
        card.startRecordOrTrans();
        // The first press is still waiting on the network check, so starting() is still true after
        // the second press returns.
        EXPECT_TRUE(card.starting());
        ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == c.route; }, 5000));
        // settle() runs after the route change, before the project list is read.
        settle();
        const QList<app::ProjectInfo> made = projects();
        ASSERT_EQ(made.size(), before + 1);
        // The first listed project is taken as the one just made.
        const app::ProjectInfo& p = made.first();
        EXPECT_EQ(p.scene, c.scene);
        EXPECT_EQ(p.mode, "media");
        EXPECT_EQ(p.srcLanguage.value_or(""), c.src);
        EXPECT_EQ(p.transLanguage.value_or(""), c.target);
        // The second argument is true only when the network and real-time are both on. The
        // "offline" case passes false because it has no network; "offline, real-time off" passes
        // false on both counts. The third argument is the chosen mode.
        EXPECT_EQ(app::AppRouter::instance()->currentArguments(),
                  QVariant(QVariantList{QVariant::fromValue<qlonglong>(p.id), c.network && c.realtime, "media"}));
        // Offline, one warning toast comes even when real-time is off and the screen opened
        // without waiting for the check.
        EXPECT_TRUE(waitUntil([&] { return presenter.toasts.size() == (c.network ? 0 : 1); }, 5000));
        EXPECT_EQ(presenter.toasts,
                  c.network ? std::vector<QString>{} : std::vector<QString>{"网络连接失败，请检查网络"});
        app::Registry::removeType(typeid(app::HomeBasicCardLogic), true);
    }
}

// A failed project creation clears starting(), keeps the router at /home and stores no project.
// The next press, once the folder can be made, opens the transcribe screen.
TEST_F(HomeTest, AProjectThatCannotBeMadeLeavesTheHomeScreenAndAllowsAnotherPress) {
    app::AppRouter::instance()->replaceAll("/home");
    RecordingCardLogic card;
    card.shown();
    // The projects' folder cannot be made: a file stands where it goes.
    ASSERT_TRUE(QDir(fileRoot()).removeRecursively());
    // An empty file is created at the folder's path, so creating the folder fails. Removing it at
    // the end of the test lets the second press succeed.
    QFile blocker(fileRoot());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    card.startRecordOrTrans();
    // The wait on !starting() shows the guard is released after the failure, not only after a
    // success.
    ASSERT_TRUE(waitUntil([&] { return !card.starting(); }, 5000));
    EXPECT_EQ(app::AppRouter::instance()->current(), "/home");
    EXPECT_TRUE(projects().isEmpty());

    ASSERT_TRUE(blocker.remove());
    card.startRecordOrTrans();
    ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == "/recordTranscribe"; }, 5000));
}

// The arguments ask for an automatic restart from the transcribe screen. The folder is blocked
// before the card is shown because shown() itself begins the restart: restarting() is true right
// after it.
TEST_F(HomeTest, AFailedAutoRestartLeavesTheCardUsable) {
    app::AppRouter::instance()->replaceAll("/home", QVariantMap{{"from", "/recordTranscribe"}, {"autoRestart", true}});
    // The projects' folder cannot be made: a file stands where it goes.
    ASSERT_TRUE(QDir(fileRoot()).removeRecursively());
    QFile blocker(fileRoot());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingCardLogic card;
    card.shown();
    ASSERT_TRUE(card.restarting());
    ASSERT_TRUE(waitUntil([&] { return !card.restarting(); }, 5000));
    // After the failed restart neither flag stays set, so the press at the end is accepted.
    EXPECT_FALSE(card.starting());
    EXPECT_EQ(app::AppRouter::instance()->current(), "/home");

    ASSERT_TRUE(blocker.remove());
    card.startRecordOrTrans();
    ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == "/recordTranscribe"; }, 5000));
    app::Registry::removeType(typeid(app::HomeBasicCardLogic), true);
}

// A restart happens only when "from" names the card's own recording route and "autoRestart" is
// true. A false or missing flag, another route, or no arguments start nothing.
TEST_F(HomeTest, AutoRestartOnlyForTheCardNamedAndOncePerArrival) {
    struct Case {
        const char* name;
        QVariant arguments;
        bool transcribe, translation;
    };
    const Case cases[] = {
        {"translation", QVariantMap{{"from", "/recordTranslation"}, {"autoRestart", true}}, false, true},
        {"transcribe", QVariantMap{{"from", "/recordTranscribe"}, {"autoRestart", true}}, true, false},
        {"flag false", QVariantMap{{"from", "/recordTranscribe"}, {"autoRestart", false}}, false, false},
        {"flag missing", QVariantMap{{"from", "/recordTranscribe"}}, false, false},
        {"other route", QVariantMap{{"from", "/file"}, {"autoRestart", true}}, false, false},
        {"no arguments", QVariant(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::AppRouter::instance()->replaceAll("/home", c.arguments);
        Cards cards;
        EXPECT_EQ(cards.transcribe.restarting(), c.transcribe);
        EXPECT_EQ(cards.translation.restarting(), c.translation);
        // A card shown again on the same arrival does not restart again.
        RecordingCardLogic again;
        again.setCardType(c.transcribe ? RecordingCardType::Transcribe : RecordingCardType::Translation);
        again.shown();
        EXPECT_FALSE(again.restarting());
        if (c.transcribe || c.translation) {
            const QString route = c.transcribe ? "/recordTranscribe" : "/recordTranslation";
            ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == route; }, 5000));
            // Exactly one project of the restarted card's scene is made. It is deleted so the next
            // case counts from none.
            EXPECT_EQ(projects(c.transcribe ? "transcribe" : "translation").size(), 1);
            app::DatabaseUtil::deleteProject(projects().first().id);
        }
        app::Registry::removeType(typeid(app::HomeBasicCardLogic), true);
    }
}

}  // namespace
