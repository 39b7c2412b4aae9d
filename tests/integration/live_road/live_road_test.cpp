// The live session as a user drives it, with clicks: from the home screen's card to a recording
// with a tone playing, its buttons, the end and the saved project, for both kinds; and the
// automatic restart after the maximum length.
#include <QPointer>
#include <QSignalSpy>

#include "pages/record_translation/record_translation_logic.h"
#include "preferences/pref.h"
#include "road_window_fixture.h"
#include "screenshot.h"
#include "utils/log_report_utils.h"
#include "utils/trans_language_util.h"

using kit_testing::QuickWindow;
using live_test::RoadWindowTest;
using testing_support::waitUntil;

namespace {

// In SetUp, the language table must load first: initialize returns an error only on failure. Then
// the window opens at home with the simulated recorder attached. The last wait is for the chooser
// to report a target code, since tests read it as their starting language.
class LiveRoad : public RoadWindowTest {
protected:
    void SetUp() override {
        RoadWindowTest::SetUp();
        ASSERT_FALSE(app::TransLanguageUtil::initialize().has_value());
        ASSERT_TRUE(openWindow());
        router()->replaceAll("/home");
        ASSERT_TRUE(attach(qpath(recorder())));
        ASSERT_TRUE(settled("transcribeCard"));
        // Both choosers have reported their starting languages.
        ASSERT_TRUE(waitUntil([] { return !card()->state()->translationTargetCode().isEmpty(); }, 5000));
    }
    // An ASSERT inside a void helper ends only the helper, so a missing item leaves the test
    // running with a recorded failure.
    void click(const QString& name) {
        QQuickItem* item = w().find(name);
        ASSERT_TRUE(item) << name.toStdString();
        w().clickItem(item);
    }
    void clickStart(const QString& cardName) {
        // The start button is looked up inside the card, because each card has its own
        // startButton.
        QQuickItem* start = kit_testing::findItem(w().find(cardName), "startButton");
        ASSERT_TRUE(start);
        w().clickItem(start);
    }
    // Waits for the next frame, so items made or moved by the last event have their places.
    void nextFrame() {
        // The spy is made before update(), so the frameSwapped of the requested frame cannot be
        // missed. If no frame comes within 5 s, the helper returns anyway.
        QSignalSpy swapped(&w().view(), &QQuickWindow::frameSwapped);
        w().view().update();
        swapped.wait(5000);
    }
    // The visible row of the open language panel with the label.
    QQuickItem* languageRow(const QString& label) {
        nextFrame();
        // Several languageRow items can share a label across tabs and lists. Only the visible one
        // counts. A null result lets callers poll with waitUntil.
        for (QQuickItem* row : kit_testing::findItems(w().view().contentItem(), "languageRow"))
            if (row->property("label").toString() == label && row->isVisible()) return row;
        return nullptr;
    }
    // The newest project becomes the fixture's project.
    void takeNewestProject() { project = app::DatabaseUtil::searchProjects({}, true, 0, "createTime", "all").first(); }
};

TEST_F(LiveRoad, TranscribeFromTheCardToTheSavedProject) {
    // Real-time mode is switched on here so the start opens recognition. It is switched back off
    // at the end so later tests see the default card.
    card()->state()->setTranscribeRealtime(true);
    ASSERT_TRUE(settled("transcribeCard"));
    clickStart("transcribeCard");
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/recordTranscribe"; }, 10000));
    ASSERT_TRUE(settled("recordContent"));
    auto logic = app::Registry::find<app::RecordTranscribeLogic>();
    ASSERT_TRUE(logic);
    ASSERT_TRUE(record(*logic, 1.0));
    // After a second of recording, the elapsed time has moved past zero.
    EXPECT_NE(w().find("elapsedTime")->property("text"), "00:00:00");
    home_testing::saveScreenshotInBothThemes(w().view(), "road_transcribe_recording");

    // A recording starts muted: the first tap switches the microphone on, the second off again.
    EXPECT_TRUE(logic->state()->isMute());
    // Each toggle is asynchronous, so every click waits for the state before the next click.
    click("muteButton");
    ASSERT_TRUE(waitUntil([&] { return !logic->state()->isMute(); }, 5000));
    click("muteButton");
    ASSERT_TRUE(waitUntil([&] { return logic->state()->isMute(); }, 5000));
    click("pauseButton");
    ASSERT_TRUE(waitUntil([&] { return !logic->state()->isRecording(); }, 5000));
    click("pauseButton");
    ASSERT_TRUE(waitUntil([&] { return logic->state()->isRecording(); }, 5000));
    // Recording again after the resume confirms that the recording continues.
    ASSERT_TRUE(record(*logic, 0.5));

    click("endButton");
    // The 30 s wait leaves room for saving before the route returns home.
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/home"; }, 30000));
    // takeNewestProject makes stored() read the project this recording created.
    takeNewestProject();
    EXPECT_EQ(stored().scene, "transcribe");
    expectSavedAudio();
    // Only the six-character prefix of the last reported event id is compared.
    EXPECT_EQ(app::LogReportUtils::lastEventId().left(6), "FD2504");
    ASSERT_TRUE(settled("transcribeCard"));
    card()->state()->setTranscribeRealtime(false);
}

TEST_F(LiveRoad, TranslationWithTheSwapButton) {
    card()->state()->setTranslationRealtime(true);
    ASSERT_TRUE(settled("translationCard"));
    clickStart("translationCard");
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/recordTranslation"; }, 10000));
    ASSERT_TRUE(settled("recordContent"));
    auto logic = app::Registry::find<app::RecordTranslationLogic>();
    ASSERT_TRUE(logic);
    ASSERT_TRUE(visible("languagePairRow"));
    // Long enough for a whole sentence, so the translation column has its first result.
    ASSERT_TRUE(record(*logic, 2.0));
    takeNewestProject();
    // The project's languages are optional; value_or turns a missing one into a failed comparison
    // instead of a crash.
    EXPECT_EQ(stored().srcLanguage.value_or(""), "cn");
    EXPECT_EQ(stored().transLanguage.value_or(""), "en");
    QQuickItem* source = w().find("recordSourceBox");
    QQuickItem* target = w().find("recordTranslationDropdown");
    // Before the swap, the source box sits left of the target dropdown. The swap reverses this,
    // which is polled below.
    EXPECT_LT(QuickWindow::box(source).x(), QuickWindow::box(target).x());
    // Both columns have their own scroll bar, with no thumb while the text fits.
    const QList<QQuickItem*> bars = kit_testing::findItems(w().view().contentItem(), "liveScrollBar");
    ASSERT_EQ(bars.size(), 2);
    // With little text, neither column's scroll bar shows its thumb.
    for (QQuickItem* bar : bars) EXPECT_FALSE(bar->property("contentItem").value<QQuickItem*>()->isVisible());
    home_testing::saveScreenshotInBothThemes(w().view(), "road_translation_recording");

    // The swap turns the direction round: the row reads the other way and the project follows.
    click("recordSwapButton");
    ASSERT_TRUE(waitUntil([&] { return QuickWindow::box(source).x() > QuickWindow::box(target).x(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return stored().srcLanguage.value_or("") == "en"; }, 5000));
    EXPECT_EQ(stored().transLanguage.value_or(""), "cn");
    ASSERT_TRUE(record(*logic, 0.5));

    // The target language already chosen, picked again: nothing changes and nothing is reported.
    const int events = app::LogReportUtils::acceptedEvents();
    // The baselines let the test prove that reselecting the current target adds neither an event
    // nor a session.
    const int sessions = recognition.stats().connections;
    const QString targetCode = card()->state()->translationTargetCode();
    const QString targetLabel = card()->state()->translationTargetLabel();
    // The dropdown opens, then the visible row is polled for and clicked. QPointer lets the
    // closing check read null, not a dangling pointer, when closing the panel destroys the row.
    const auto pickTarget = [&](const QString& label) {
        w().clickItem(kit_testing::findItem(target, "translationField"));
        QPointer<QQuickItem> row;
        ASSERT_TRUE(waitUntil([&] { return (row = languageRow(label)) != nullptr; }, 5000));
        w().clickItem(row);
        ASSERT_TRUE(waitUntil([&] { return !row || !row->isVisible(); }, 5000));
    };
    pickTarget(targetLabel);
    ASSERT_TRUE(record(*logic, 0.5));
    EXPECT_EQ(app::LogReportUtils::acceptedEvents(), events);
    EXPECT_EQ(recognition.stats().connections, sessions);
    EXPECT_EQ(stored().srcLanguage.value_or(""), "en");
    // Another target is a change, reported once.
    pickTarget("日语");
    // After the swap, the dropdown named as the target holds the spoken language, so the new pick
    // lands in srcLanguage.
    ASSERT_TRUE(waitUntil([&] { return stored().srcLanguage.value_or("") == "ja"; }, 5000));
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2505005001");
    EXPECT_EQ(app::LogReportUtils::acceptedEvents(), events + 1);
    // The change reconnects exactly once.
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == sessions + 1; }, 10000));

    click("endButton");
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/home"; }, 30000));
    EXPECT_EQ(stored().scene, "translation");
    expectSavedAudio();
    // The card's target and its direction are restored, and real-time mode is switched off, so
    // later tests start from the SetUp state.
    card()->state()->setTranslationTargetCode(targetCode);
    card()->state()->setTranslationTargetLabel(targetLabel);
    card()->translationCardLabelChecked();
    card()->state()->setTranslationRealtime(false);
}

// The recording screen's own choices, clicked on a real-time transcribe recording.
TEST_F(LiveRoad, RecordingScreenChoices) {
    // Each case gets a freshly opened real-time transcribe recording. The loop below ends it if
    // needed and deletes its project.
    struct Case {
        const char* name;
        std::function<void(app::RecordTranscribeLogic&)> act;
    };
    const Case cases[] = {
        {"a size from the font-size popup is drawn and kept",
         [this](app::RecordTranscribeLogic&) {
             QQuickItem* view = w().find("transcribeView");
             ASSERT_EQ(view->property("fontSizeMode").toInt(), 0);
             // Going from 2 to 1 makes each pick a change from the previous mode, starting from 0.
             for (int mode : {2, 1}) {
                 SCOPED_TRACE(mode);
                 click("fontSizeButton");
                 QQuickItem* option = nullptr;
                 ASSERT_TRUE(waitUntil(
                     [&] {
                         // The option item exists only once the popup is open, so it is polled
                         // for.
                         option = w().find("fontSizeButton_" + QString::number(mode));
                         return option && option->isVisible();
                     },
                     5000));
                 nextFrame();
                 w().clickItem(option);
                 ASSERT_TRUE(waitUntil([&] { return view->property("fontSizeMode").toInt() == mode; }, 5000));
                 // Each mode maps to a fixed pixel size, 24 for 2 and 20 for 1. The choice is also
                 // saved as a preference.
                 EXPECT_EQ(view->property("textPixelSize").toInt(), mode == 2 ? 24 : 20);
                 EXPECT_EQ(app::PrefUtil::getInt("fontSizeMode").value_or(-1), mode);
             }
         }},
        {"another language reconnects, the same one does not",
         [this](app::RecordTranscribeLogic& logic) {
             const int connections = recognition.stats().connections;
             // pick opens the language field, switches to the named tab, then clicks the row with
             // the label.
             const auto pick = [&](const QString& tab, const QString& label) {
                 click("transcribeField");
                 ASSERT_TRUE(waitUntil([&] { return w().find("languageTab_" + tab) != nullptr; }, 5000));
                 nextFrame();
                 click("languageTab_" + tab);
                 QQuickItem* row = nullptr;
                 ASSERT_TRUE(waitUntil([&] { return (row = languageRow(label)) != nullptr; }, 5000));
                 w().clickItem(row);
             };
             // The language already chosen: no change, so no change is reported either.
             const int events = app::LogReportUtils::acceptedEvents();
             pick("chinese", "普通话");
             ASSERT_TRUE(record(logic, 0.5));
             EXPECT_EQ(recognition.stats().connections, connections);
             EXPECT_EQ(stored().srcLanguage.value_or(""), "cn");
             EXPECT_EQ(app::LogReportUtils::acceptedEvents(), events);
             // The language-change event id must not be the last one reported.
             EXPECT_NE(app::LogReportUtils::lastEventId(), "FD2504005001");

             pick("foreign", "日语");
             ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == connections + 1; }, 10000));
             EXPECT_EQ(stored().srcLanguage.value_or(""), "ja");
             EXPECT_EQ(card()->state()->transcribeLanguageCode(), "ja");
             EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2504005001");
             // The reported event carries the chosen label in its udmap.
             EXPECT_EQ(app::LogReportUtils::lastEvent()["udmap"]["language"], "日语");
             ASSERT_TRUE(record(logic, 0.5));
             EXPECT_EQ(recognition.stats().connections, connections + 1);
             // The card is restored to cn so the following cases and tests start from the same
             // language.
             card()->state()->setTranscribeLanguageCode("cn");
         }},
        {"save and exit saves once and goes home",
         [this](app::RecordTranscribeLogic& logic) {
             ASSERT_TRUE(record(logic, 0.5));
             click("backButton");
             ASSERT_TRUE(waitUntil([&] { return visible("exitConfirm"); }, 5000));
             nextFrame();
             // The Presenter is made just before the choice, so it collects only the toasts from
             // this save.
             recorder_test::Presenter presenter;
             click("exitChoice2");
             ASSERT_TRUE(waitUntil([] { return router()->current() == "/home"; }, 30000));
             settle();
             // One save: one toast, each kind of file once, and no second project.
             EXPECT_EQ(presenter.toasts, std::vector<QString>{"保存成功"});
             int wavs = 0;
             // Exactly one mono_wav file shows that the audio was written once.
             for (const app::FileInfo& f : files()) wavs += f.audioType.value_or("") == "mono_wav" ? 1 : 0;
             EXPECT_EQ(wavs, 1);
             expectSavedAudio();
             // A single project shows that save-and-exit did not create a second one. Earlier
             // cases' projects were deleted by the loop.
             EXPECT_EQ(app::DatabaseUtil::searchProjects({}, true, 0, "createTime", "all").size(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened as the card opens it (the card's own Start is driven above).
        const int sessionsBefore = recognition.stats().connections;
        auto logic = open<app::RecordTranscribeLogic>("/recordTranscribe", true);
        ASSERT_TRUE(logic);
        ASSERT_TRUE(settled("recordContent"));
        ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections > sessionsBefore; }, 10000));
        c.act(*logic);
        // Cases that stay on the recording screen are ended here, so the next case opens from
        // home.
        if (router()->current() != "/home") {
            click("endButton");
            ASSERT_TRUE(waitUntil([] { return router()->current() == "/home"; }, 30000));
        }
        // The case's project is deleted so the next case's checks see only its own.
        app::DatabaseUtil::deleteProject(project.id);
    }
}

TEST_F(LiveRoad, MaximumLengthSavesAndTheCardStartsTheNextRecording) {
    clickStart("transcribeCard");
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/recordTranscribe"; }, 10000));
    auto first = app::Registry::find<app::RecordTranscribeLogic>();
    ASSERT_TRUE(first);
    // The limit is cut to a second so the automatic stop happens well within the 30 s wait.
    first->maxDurationMs = 1000;
    takeNewestProject();
    const int64_t firstId = project.id;

    // It stops and saves itself, returns home and the card starts a new recording of its kind.
    ASSERT_TRUE(waitUntil(
        [&] {
            // A new controller instance on the recording route means the restart happened. first
            // still holds the old one, so the two cannot compare equal.
            return router()->current() == "/recordTranscribe" &&
                   app::Registry::find<app::RecordTranscribeLogic>() != first;
        },
        30000));
    // Releasing the test's hold lets the first controller go.
    first.reset();
    takeNewestProject();
    EXPECT_NE(project.id, firstId);
    EXPECT_EQ(project.scene, "transcribe");
    const app::ProjectInfo saved = *app::DatabaseUtil::findProjectById(firstId);
    EXPECT_TRUE(saved.complete);
    // The automatically saved project is complete and its name ends with the fixed suffix.
    EXPECT_TRUE(saved.fileName.endsWith("_自动保存"));

    ASSERT_TRUE(settled("recordContent"));
    auto second = app::Registry::find<app::RecordTranscribeLogic>();
    // The restarted recording ends normally and saves its own audio.
    ASSERT_TRUE(record(*second, 0.5));
    click("endButton");
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/home"; }, 30000));
    expectSavedAudio();
}

}  // namespace
