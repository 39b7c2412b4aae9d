// The detail screens in an offscreen window, driven by clicks: the project's audio plays through a
// private sound server while the sentence being played is highlighted; pause, tap on a sentence,
// steps, slider, speed menu, text size, delete and back. Telemetry is read back from the service
// stand-in. Screenshots of both screens in both themes for a look.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"
#include "detail_fixture.h"
#include "fake_cloud.h"
#include "l10n/app_localizations.h"
#include "lib_account_api/service_urls.h"
#include "loaded_machine.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "pages/detail_translation/detail_translation_logic.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "quick_fixture.h"
#include "screenshot.h"
#include "services/session_event_bus.h"
#include "store/registry.h"
#include "tone_analysis.h"
#include "utils/theme_util.h"

using namespace detail_test;
using kit_testing::QuickWindow;
using testing_support::kLoadedMachineWaitMs;

namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

// A long paragraph's cut runs on workers nicer than the event loop: under the sanitizers beside
// other work at load 30-40 it takes minutes.
constexpr int kCutWaitMs = 600000;

// Waits until the window comes to rest: half a second without a frame, which a screen that keeps
// drawing never gets (a late last batch on a busy machine may still draw one).
void waitForRest(QQuickWindow& window) {
    for (int quiet = 0; quiet < 20; ++quiet) {
        int frames = 0;
        const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
        QTest::qWait(500);
        QObject::disconnect(counting);
        if (frames == 0) return;
    }
}

// Frames the window draws over two seconds once it has come to rest.
int framesAtRest(QQuickWindow& window) {
    waitForRest(window);
    int frames = 0;
    const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    QTest::qWait(2000);
    QObject::disconnect(counting);
    return frames;
}

// Sentences of a meeting, one every `everyMs` and `lengthMs` long, a paragraph of `paragraphOf`
// sentences each (one paragraph when 0).
QList<app::Segment> meetingTalk(int sentences, int paragraphOf = 0, int everyMs = 100, int lengthMs = 90) {
    QList<app::Segment> talk;
    for (int i = 0; i < sentences; ++i) {
        const bool ends = paragraphOf > 0 && i % paragraphOf == paragraphOf - 1;
        talk << app::Segment{
            QStringLiteral("第%1句：会议讨论了下一季度的计划与预算安排。").arg(i + 1) + (ends ? "\n" : ""),
            app::Attribute({.isFinal = true, .shorthandStart = i * everyMs, .shorthandEnd = i * everyMs + lengthMs})};
    }
    return talk;
}

// A transcript of one paragraph so long that its cut at the lines takes seconds.
ProjectSpec unbrokenTalk(int sentences) {
    ProjectSpec unbroken;
    unbroken.original = meetingTalk(sentences);
    return unbroken;
}

class DetailScreen : public WithSoundServer<store_test::StoreTest> {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_NE(cloud.start(), 0);
        qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl().toUtf8());
        app::LogReportUtils::setSendTimeoutsMs(500, 3000);
        app::Registry::put(std::make_shared<app::SessionEventBus>(), true);
        window = std::make_unique<QuickWindow>();
        ASSERT_TRUE(window->load("import Tallivox\nMain {}"));
    }
    void TearDown() override {
        app::AppRouter::instance()->replaceAll("/auth");
        QTest::qWait(0);
        window.reset();
        StoreTest::TearDown();
    }
    // Opens the project's screen and waits for its body.
    template <typename Logic = app::DetailTranscribeLogic> std::shared_ptr<Logic> show(const app::ProjectInfo& p) {
        EXPECT_TRUE(open(p));
        // A transcript of thousands of sentences is read on a worker below the event loop's
        // priority: on a busy machine, under the sanitizers, that takes a while.
        EXPECT_TRUE(waitUntil([&] { return visible("detailContent"); }, 120000));
        settle();
        return app::Registry::find<Logic>();
    }
    void settle() {
        QTest::qWait(0);
        window->view().grabWindow();
    }
    QQuickItem* find(const QString& name) { return window->find(name); }
    bool visible(const QString& name) {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        window->clickItem(item);
    }
    // The stand-in's telemetry events with this id, waited for.
    std::vector<fake_cloud::json> events(const std::string& id, size_t atLeast = 1) {
        std::vector<fake_cloud::json> found;
        waitUntil([&] {
            found.clear();
            for (const auto& body : cloud.telemetryBodies())
                for (const auto& e : body["body"][0]["event"])
                    if (e["id"] == id) found.push_back(e["udmap"]);
            return found.size() >= atLeast;
        });
        return found;
    }
    void expectEvent(const std::string& id, const app::ProjectInfo& p) {
        auto found = events(id);
        ASSERT_FALSE(found.empty()) << id;
        EXPECT_EQ(found.back()["fileId"], p.fileId.toStdString()) << id;
        EXPECT_EQ(found.back()["fileType"], wireFileType(p.scene)) << id;
    }
    QList<QQuickItem*> paragraphs(const QString& view) { return kit_testing::findItems(find(view), "paragraph"); }

    fake_cloud::FakeCloud cloud;
    std::unique_ptr<QuickWindow> window;
};

TEST_F(DetailScreen, PlaysAloudWhileTheSentenceBeingPlayedIsHighlighted) {
    const app::ProjectInfo p = makeProject({});
    auto logic = show(p);
    ASSERT_TRUE(logic);
    auto* state = logic->state();
    auto* view = logic->transcribeLogic()->state();
    EXPECT_EQ(find("detailTitle")->property("text"), p.fileName);
    EXPECT_EQ(paragraphs("transcribeView").size(), 3);
    // Each change of the highlight, with the position it happened at.
    QList<QPair<int, qint64>> changes;
    QObject::connect(view, &app::TransViewState::currentSegmentIndexChanged, view,
                     [&] { changes << qMakePair(view->currentSegmentIndex(), state->playbackPosition()); });
    // The positions shown while it plays: one for each change of what the screen shows.
    QList<qint64> shown;
    QObject::connect(state, &app::DetailTranscribeState::playbackPositionChanged, state,
                     [&] { shown << state->playbackPosition(); });
    testing_support::SourceRecorder monitor("speakers.monitor");
    std::string error;
    ASSERT_TRUE(monitor.start(&error)) << error;

    click("playButton");
    ASSERT_TRUE(waitUntil([&] { return state->isPlaying(); }));
    EXPECT_EQ(find("playButton")->property("tooltip"), "暂停");
    ASSERT_TRUE(waitUntil([&] { return state->playbackPosition() > 2700; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return !state->isPlaying(); }, 20000)) << "the end of the file";
    EXPECT_EQ(state->playbackPosition(), 0);
    monitor.stop();
    // Three sentences switched on and off and three whole seconds, the start and the end: the
    // position is read when the highlight or the clock's second changes, not at the display's pace.
    EXPECT_LE(shown.size(), 6 + 3 + 2 + 2) << QDebug::toString(shown).toStdString();

    const auto samples = monitor.samples();
    EXPECT_GT(testing_support::rms(samples), 0.02) << "the tones reached the sound server";
    QList<int> highlighted;
    for (auto [index, at] : changes) {
        if (index < 0) continue;
        highlighted << index;
        const Sentence& s = sentences()[size_t(index)];
        EXPECT_TRUE(at >= s.start && at <= s.end) << index << " at " << at;
    }
    EXPECT_EQ(highlighted, QList<int>({0, 1, 2}));
    expectEvent("FD2507002003", p);
}

TEST_F(DetailScreen, PauseTapStepsAndSliderMoveThePosition) {
    const app::ProjectInfo p = makeProject({});
    auto logic = show(p);
    auto* state = logic->state();
    click("playButton");
    ASSERT_TRUE(waitUntil([&] { return state->playbackPosition() > 300; }));
    click("playButton");
    ASSERT_TRUE(waitUntil([&] { return !state->isPlaying(); }));
    EXPECT_GT(state->playbackPosition(), 0) << "a pause keeps the position";
    expectEvent("FD2507002004", p);

    // A tap on the third sentence goes to its start and stays paused.
    QQuickItem* third = paragraphs("transcribeView").value(2);
    ASSERT_TRUE(third);
    window->click(QuickWindow::box(third).topLeft() + QPointF(10, 10));
    EXPECT_EQ(state->playbackPosition(), 2600);
    EXPECT_FALSE(state->isPlaying());
    expectEvent("FD2507002005", p);
    ASSERT_TRUE(waitUntil([&] { return logic->transcribeLogic()->state()->currentSegmentIndex() == 2; }));

    struct Case {
        const char* button;
        qint64 to;
    };
    for (const Case& c : {Case{"rewindButton", 0}, Case{"forwardButton", kAudioMs}}) {
        click(c.button);
        EXPECT_EQ(state->playbackPosition(), c.to) << c.button;
    }
    expectEvent("FD2507002007", p);
    expectEvent("FD2507002008", p);

    // A click on the slider seeks to a whole second.
    QQuickItem* slider = find("positionSlider");
    const QRectF box = QuickWindow::box(slider);
    window->click(QPointF(box.left() + box.width() * 0.7, box.center().y()));
    EXPECT_EQ(state->playbackPosition() % 1000, 0);
    EXPECT_GT(state->playbackPosition(), 0);
    expectEvent("FD2507002001", p);
    expectEvent("FD2507002002", p);
    EXPECT_EQ(find("timeLabel")->property("text"), QString("00:0%1 / 00:03").arg(state->playbackPosition() / 1000));
}

// The first play after a tap, before the player has opened the file: only the tapped sentence and
// what follows it is heard, and the time and highlight never go back to the start.
TEST_F(DetailScreen, TheFirstPlayStartsFromTheSentenceTappedBeforeIt) {
    const app::ProjectInfo p = makeProject({});
    auto logic = show(p);
    auto* state = logic->state();
    auto* view = logic->transcribeLogic()->state();
    QQuickItem* third = paragraphs("transcribeView").value(2);
    ASSERT_TRUE(third);
    window->click(QuickWindow::box(third).topLeft() + QPointF(10, 10));
    ASSERT_EQ(state->playbackPosition(), 2600);
    QList<qint64> positions;
    QList<int> highlighted;
    QObject::connect(state, &app::DetailTranscribeState::playbackPositionChanged, state,
                     [&] { positions << state->playbackPosition(); });
    QObject::connect(view, &app::TransViewState::currentSegmentIndexChanged, view, [&] {
        if (view->currentSegmentIndex() >= 0) highlighted << view->currentSegmentIndex();
    });
    testing_support::SourceRecorder monitor("speakers.monitor");
    std::string error;
    ASSERT_TRUE(monitor.start(&error)) << error;
    ASSERT_TRUE(sound->wakeSink("speakers"));  // the monitor hears the short play as it happens

    click("playButton");
    ASSERT_TRUE(waitUntil([&] { return state->isPlaying(); }));
    settle();
    home_testing::saveScreenshot(window->view(), "detail_first_play_from_a_tap");
    ASSERT_TRUE(waitUntil([&] { return !state->isPlaying() && state->playbackPosition() == 0; }, 20000))
        << "the end of the file";
    const double rate = testing_support::SourceRecorder::kRate;
    // What the sink still held when the file ended reaches the monitor after it.
    waitUntil([&] { return testing_support::toneAmplitude(monitor.samples(), 880, rate) > 0.02; }, 5000);
    monitor.stop();

    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.takeLast(), 0) << "the end of the file puts it back to the start";
    EXPECT_TRUE(std::all_of(positions.begin(), positions.end(), [](qint64 at) { return at >= 2600; }))
        << "positions " << QDebug::toString(positions).toStdString();
    EXPECT_TRUE(highlighted.isEmpty() || highlighted == QList<int>({2}))
        << "highlighted " << QDebug::toString(highlighted).toStdString();
    const auto samples = monitor.samples();
    EXPECT_GT(testing_support::toneAmplitude(samples, 880, rate), 0.02) << "the third sentence was heard";
    for (double skipped : {440.0, 660.0})
        EXPECT_LT(testing_support::toneAmplitude(samples, skipped, rate), 0.005) << skipped << " Hz was heard";
}

TEST_F(DetailScreen, SpeedMenuOpensAboveItsButtonAndPicksARate) {
    const app::ProjectInfo p = makeProject({});
    auto logic = show(p);
    click("speedButton");
    ASSERT_TRUE(waitUntil([&] { return visible("speedMenu"); }));
    settle();
    const QRectF button = QuickWindow::box(find("speedButton"));
    const QRectF menu = QuickWindow::box(find("speedMenu"));
    EXPECT_EQ(menu.size(), QSizeF(96, 216));
    EXPECT_EQ(menu.left(), button.center().x() - 48);
    EXPECT_EQ(menu.bottom(), button.top() - 13);
    EXPECT_EQ(find("speedItem1")->property("selected"), true);
    home_testing::saveScreenshotInBothThemes(window->view(), "detail_speed_menu");

    click("speedItem2");
    ASSERT_TRUE(waitUntil([&] { return !visible("speedMenu"); }));
    EXPECT_EQ(logic->state()->playbackRate(), 1.25);
    EXPECT_EQ(find("speedPicture")->property("path"), "assets/icons/detail_transcribe/triple-speed-v1.25.svg");
    auto speed = events("FD2507002006");
    ASSERT_EQ(speed.size(), 1u) << "only the pick is reported";
    EXPECT_EQ(speed[0]["speed"], "1.25");

    // A click outside closes it and changes nothing.
    click("speedButton");
    ASSERT_TRUE(waitUntil([&] { return visible("speedMenu"); }));
    window->click(QPointF(40, 300));
    ASSERT_TRUE(waitUntil([&] { return !visible("speedMenu"); }));
    EXPECT_EQ(logic->state()->playbackRate(), 1.25);
}

TEST_F(DetailScreen, FontSizeFromItsPopup) {
    const app::ProjectInfo p = makeProject({});
    auto logic = show(p);
    const qreal smallHeight = paragraphs("transcribeView").value(0)->height();
    click("fontSizeButton");
    ASSERT_TRUE(waitUntil([&] { return visible("fontSizeButton_2"); }));
    click("fontSizeButton_2");
    ASSERT_TRUE(waitUntil([&] { return logic->state()->fontSizeModeValue() == 2; }));
    settle();
    EXPECT_GT(paragraphs("transcribeView").value(0)->height(), smallHeight);
    EXPECT_EQ(events("FD2507004003")[0]["fontSize"], "超大");
}

TEST_F(DetailScreen, DeleteAsksFirst) {
    const app::ProjectInfo p = makeProject({});
    show(p);
    click("deleteButton");
    ASSERT_TRUE(waitUntil([&] { return visible("deleteConfirm"); }));
    settle();
    EXPECT_EQ(find("confirmTitle")->property("text"), "是否删除：“" + p.fileName + "”？");
    EXPECT_EQ(find("confirmContent")->property("text"), "文件将彻底删除");
    home_testing::saveScreenshotInBothThemes(window->view(), "detail_delete_dialog");
    click("deleteCancel");
    ASSERT_TRUE(waitUntil([&] { return !visible("deleteConfirm"); }));
    EXPECT_TRUE(app::DatabaseUtil::findProjectById(p.id));
    EXPECT_EQ(app::AppRouter::instance()->current(), "/detailTranscribe");

    click("deleteButton");
    ASSERT_TRUE(waitUntil([&] { return visible("deleteConfirmButton"); }));
    settle();
    click("deleteConfirmButton");
    ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == "/file"; }));
    EXPECT_FALSE(app::DatabaseUtil::findProjectById(p.id));
    expectEvent("FD2507004002", p);
}

TEST_F(DetailScreen, BackReturnsToTheList) {
    const app::ProjectInfo p = makeProject({.scene = "translation", .translation = transcript()});
    show<app::DetailTranslationLogic>(p);
    click("backButton");
    ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == "/file"; }));
    expectEvent("FD2507001002", p);
}

TEST_F(DetailScreen, TranslationColumnsAndTheirTaps) {
    QList<app::Segment> translated;
    for (const Sentence& s : sentences())
        translated << app::Segment{
            " Sentence.\n",
            app::Attribute(
                {.isFinal = true, .shorthandStart = s.start, .shorthandEnd = s.end, .shorthandLanguage = "en"})};
    const app::ProjectInfo p = makeProject({.scene = "translation", .translation = translated});
    auto logic = show<app::DetailTranslationLogic>(p);
    EXPECT_EQ(paragraphs("transcribeView").size(), 3);
    EXPECT_EQ(paragraphs("translationView").size(), 3);
    const QRectF divider = QuickWindow::box(find("columnDivider"));
    EXPECT_EQ(divider.width(), 1);
    EXPECT_EQ(divider.top(), QuickWindow::box(find("detailBody")).top());
    // A tap in the translation column does nothing; one in the original seeks.
    window->click(QuickWindow::box(paragraphs("translationView").value(1)).topLeft() + QPointF(10, 10));
    EXPECT_EQ(logic->state()->playbackPosition(), 0);
    window->click(QuickWindow::box(paragraphs("transcribeView").value(1)).topLeft() + QPointF(10, 10));
    EXPECT_EQ(logic->state()->playbackPosition(), 1400);
    ASSERT_TRUE(waitUntil([&] { return logic->translationLogic()->state()->currentSegmentIndex() == 1; }));
    settle();
    home_testing::saveScreenshotInBothThemes(window->view(), "detail_translation");
}

TEST_F(DetailScreen, TheTranslationStaysReadableWhenTheOriginalCannotBeShown) {
    ProjectSpec damaged;
    damaged.scene = "translation";
    damaged.originalBytes = "[{";
    damaged.translation = transcript();
    ProjectSpec missing = damaged;
    missing.originalBytes.clear();
    missing.original.reset();
    const std::pair<ProjectSpec, QString> cases[] = {{damaged, "转写文件已损坏，无法显示"},
                                                     {missing, "转写文件不存在"}};
    for (const auto& [spec, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        show<app::DetailTranslationLogic>(makeProject(spec));
        EXPECT_FALSE(visible("emptyPanel"));
        EXPECT_TRUE(visible("translationView"));
        EXPECT_EQ(paragraphs("translationView").size(), 3);
        EXPECT_FALSE(visible("transcribeView"));
        ASSERT_TRUE(visible("originalMessage"));
        EXPECT_EQ(find("originalMessageText")->property("text"), message);
        // The reason sits in the original's column, left of the divider.
        const QRectF reason = QuickWindow::box(find("originalMessage"));
        EXPECT_LT(reason.right(), QuickWindow::box(find("columnDivider")).left());
        EXPECT_NEAR(reason.center().x(), QuickWindow::box(find("originalColumn")).center().x(), 1);
    }
    settle();
    home_testing::saveScreenshotInBothThemes(window->view(), "detail_translation_original_missing");
}

TEST_F(DetailScreen, WithoutTranscriptTheEmptyPanelAndAudioOnlyDownload) {
    struct Case {
        const char* name;
        ProjectSpec spec;
        QString text;
        int downloadRows;
    };
    ProjectSpec none;
    none.original.reset();
    none.summary = "暂无转写";
    ProjectSpec damaged;
    damaged.originalBytes = "[{";
    ProjectSpec translationNone = none;
    translationNone.scene = "translation";
    // As a start's recovery leaves a recording whose document is above the bound: kept unread,
    // so without a summary.
    ProjectSpec tooLarge;
    tooLarge.originalBytes = QByteArray(app::TranscriptReader::kMaxBytes + 1, ' ');
    tooLarge.summary = "";
    // As a start's recovery leaves a recording whose journal it could not read: no document, no
    // summary.
    ProjectSpec notRecovered = none;
    notRecovered.summary = "";
    notRecovered.journalUnread = true;
    const Case cases[] = {
        {"detail_transcribe_empty", none, "当前音频暂无转写结果", 1},
        {"detail_transcribe_damaged", damaged, "转写文件已损坏，无法显示", 3},
        {"detail_translation_empty", translationNone, "当前音频暂无转写结果", 1},
        {"detail_transcribe_too_large_unsummed", tooLarge, app::AppLocalizations::current().transcriptTooLarge, 1},
        {"detail_transcribe_not_recovered", notRecovered, app::AppLocalizations::current().transcriptNotRecovered, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(makeProject(c.spec));
        EXPECT_TRUE(visible("emptyPanel"));
        EXPECT_EQ(find("emptyText")->property("text"), c.text);
        EXPECT_TRUE(find("playButton")->isEnabled()) << "the audio still plays";
        click("downloadButton");
        ASSERT_TRUE(waitUntil([&] { return visible("downloadPopup"); }));
        settle();
        EXPECT_EQ(bool(find(QString("downloadItem%1").arg(c.downloadRows - 1))), true);
        EXPECT_EQ(bool(find(QString("downloadItem%1").arg(c.downloadRows))), false);
        home_testing::saveScreenshotInBothThemes(window->view(), QString(c.name) + "_download");
        window->click(QPointF(40, 300));
        ASSERT_TRUE(waitUntil([&] { return !visible("downloadPopup"); }));
    }
}

TEST_F(DetailScreen, ScreenshotsOfTheTranscriptScreen) {
    ProjectSpec longer;
    longer.original = meetingTalk(40, 3);
    auto logic = show(makeProject(longer));
    logic->onPosition(450);
    settle();
    home_testing::saveScreenshotInBothThemes(window->view(), "detail_transcribe");
    // A transcript without a paragraph break: one paragraph, drawn in pieces of its own lines one
    // under the other, every line but the last justified; cut again for a wider window. And one
    // in Arabic, right to left.
    logic = show(makeProject(unbrokenTalk(200)));
    app::ParagraphListModel* pieces = logic->transcribeLogic()->state()->paragraphs();
    EXPECT_GT(pieces->count(), 1);
    ASSERT_TRUE(waitUntil([&] { return pieces->cutComplete(); }));
    logic->onPosition(1250);
    settle();
    home_testing::saveScreenshotInBothThemes(window->view(), "detail_transcribe_long_paragraph");
    const qreal narrow = find("transcribeView")->width();
    window->view().resize(1400, 800);
    ASSERT_TRUE(waitUntil([&] { return find("transcribeView")->width() > narrow; }));
    EXPECT_EQ(pieces->textLayout().width, find("transcribeView")->width()) << "cut again at the new width";
    ASSERT_TRUE(waitUntil([&] { return pieces->cutComplete(); }));
    settle();
    home_testing::saveScreenshot(window->view(), "detail_transcribe_long_paragraph_wide");
    window->view().resize(1100, 700);
    ProjectSpec arabic;
    QList<app::Segment> arabicTalk;
    for (int i = 0; i < 80; ++i)
        arabicTalk << app::Segment{
            QStringLiteral("ناقش الاجتماع الجملة %1 (draft %1) عن خطة الربع القادم والميزانية. ").arg(i + 1),
            app::Attribute(
                {.isFinal = true, .shorthandStart = i * 100, .shorthandEnd = i * 100 + 90, .shorthandLanguage = "ar"})};
    arabic.original = arabicTalk;
    logic = show(makeProject(arabic));
    ASSERT_TRUE(waitUntil([&] { return logic->transcribeLogic()->state()->paragraphs()->cutComplete(); }));
    logic->onPosition(650);
    settle();
    home_testing::saveScreenshot(window->view(), "detail_transcribe_long_paragraph_rtl");
    // Without playable audio the player is off and says why.
    ProjectSpec silent;
    silent.wav = false;
    show(makeProject(silent));
    EXPECT_FALSE(find("playButton")->isEnabled());
    EXPECT_EQ(find("audioMessage")->property("text"), "音频文件不存在或无法读取");
    home_testing::saveScreenshot(window->view(), "detail_transcribe_no_audio");
    // A WAV that holds no samples says it cannot be played; a tap on a sentence leaves the clock
    // at the start.
    ProjectSpec headerOnly;
    headerOnly.wavBytes = toneWav().left(40) + QByteArray(4, '\0');
    show(makeProject(headerOnly));
    window->click(QuickWindow::box(paragraphs("transcribeView").value(2)).topLeft() + QPointF(10, 10));
    EXPECT_EQ(find("audioMessage")->property("text"), "音频文件无法播放");
    EXPECT_EQ(find("timeLabel")->property("text"), "00:00 / 00:03");
    settle();
    home_testing::saveScreenshot(window->view(), "detail_transcribe_audio_without_samples");
}

// Drags the list's scroll bar from its top to `share` of its height.
void dragScrollBar(QuickWindow& window, double share) {
    const QRectF bar = QuickWindow::box(window.find("liveScrollBar"));
    const QPointF from(bar.center().x(), bar.top() + 1), to(bar.center().x(), bar.top() + share * bar.height());
    QTest::mousePress(&window.view(), Qt::LeftButton, {}, from.toPoint());
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(&window.view(), (from + (to - from) * step / 8.0).toPoint(), 16);
    QTest::mouseRelease(&window.view(), Qt::LeftButton, {}, to.toPoint(), 16);
}

// The lines of a row as its text item lays them out: where each starts in the paragraph, and its
// top from the row's top.
QList<std::pair<int, qreal>> rowLines(const app::ParagraphListModel& model, const app::ParagraphRow& row) {
    const app::TextLayoutSpec& spec = model.textLayout();
    QTextDocument document;
    document.setDocumentMargin(0);
    QFont font;
    font.setFamily(spec.fontFamily);
    font.setPixelSize(spec.pixelSize);
    document.setDefaultFont(font);
    document.setHtml(app::ParagraphListModel::richText(model.paragraphs()[row.paragraph].text, row.contextFrom,
                                                       row.contextTo, -1, spec.links));
    QTextBlockFormat block;
    block.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    QTextCursor(document.begin()).mergeBlockFormat(block);
    QTextOption option;
    option.setAlignment(Qt::AlignJustify | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setTextWidth(spec.width);
    document.size();  // lays it out
    QList<std::pair<int, qreal>> lines;
    const QTextLayout* layout = document.begin().layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const int from = row.contextFrom + line.textStart();
        if (from >= row.from && from < row.to) lines.append({from, line.y() - row.contextTop});
    }
    return lines;
}

// The list's item of a row, once the list has laid out the model's rows as they stand.
QQuickItem* itemOfRow(QQuickItem* list, int row) {
    QMetaObject::invokeMethod(list, "forceLayout");
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

// Where a character of a paragraph is on the screen: the top of its line, from the list's top;
// none when its row is not built.
std::optional<qreal> lineOnScreen(QQuickItem* list, const app::ParagraphListModel& model, int paragraph, int offset) {
    const auto row = std::find_if(model.rows().begin(), model.rows().end(), [&](const app::ParagraphRow& r) {
        return r.paragraph == paragraph && r.from <= offset && offset < r.to;
    });
    if (row == model.rows().end()) return std::nullopt;
    QQuickItem* item = itemOfRow(list, int(row - model.rows().begin()));
    if (!item) return std::nullopt;
    qreal top = 0;
    for (const auto& [from, y] : rowLines(model, *row))
        if (from <= offset) top = y;
    return item->y() - list->property("contentY").toReal() + top;
}

// How many rows from the one holding a character of a paragraph to the list's end are drawn at
// their text's height, which the view rounds up to a pixel (the others are as tall as their lines).
int roundedRowsBelow(const app::ParagraphListModel& model, int paragraph, int offset) {
    const auto row = std::find_if(model.rows().begin(), model.rows().end(), [&](const app::ParagraphRow& r) {
        return r.paragraph == paragraph && r.from <= offset && offset < r.to;
    });
    return int(std::count_if(row, model.rows().end(), [](const app::ParagraphRow& r) { return r.linesHeight < 0; }));
}

// The paragraph and offset of the first character of the line at the list's top edge.
std::pair<int, int> topLine(QQuickItem* list, const app::ParagraphListModel& model) {
    QMetaObject::invokeMethod(list, "forceLayout");
    int index = -1;
    QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, list->width() / 2),
                              Q_ARG(qreal, list->property("contentY").toReal() + 1));
    QQuickItem* item = index >= 0 ? itemOfRow(list, index) : nullptr;
    if (!item) return {-1, -1};
    const app::ParagraphRow& row = model.rows()[index];
    const qreal top = list->property("contentY").toReal() + 1 - item->y();
    int at = row.from;
    for (const auto& [from, y] : rowLines(model, row))
        if (y <= top) at = from;
    return {row.paragraph, at};
}

TEST_F(DetailScreen, ADragAheadOfTheCutShowsCutRowsAndTheScreenThenRests) {
    // One paragraph so long that its cut at the lines still runs when the scroll bar is dragged to
    // the middle: the rows in sight there are cut at once, and once the cut is over the screen
    // draws no frame (the list's current item and its highlight stay where nobody sees them).
    auto logic = show(makeProject(unbrokenTalk(30000)));
    app::ParagraphListModel* rows = logic->transcribeLogic()->state()->paragraphs();
    ASSERT_FALSE(rows->cutComplete()) << "the cut still runs";
    QQuickItem* list = find("transcribeView");
    dragScrollBar(*window, 0.5);
    settle();
    settle();
    // Every row in sight draws cut lines, though the cutting from the start is far behind.
    auto rowAt = [&](qreal y) {
        int row = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, list->width() / 2),
                                  Q_ARG(qreal, list->property("contentY").toReal() + y));
        return row;
    };
    const int first = rowAt(1), last = rowAt(list->height() - 1);
    ASSERT_GE(first, rows->count() / 4) << "the middle";
    ASSERT_GE(last, first);
    ASSERT_FALSE(rows->cutComplete());
    for (int r = first; r <= last; ++r) EXPECT_TRUE(rows->rows()[r].cut()) << "row " << r << " in sight";
    EXPECT_TRUE(std::any_of(rows->rows().begin(), rows->rows().begin() + first, [](const app::ParagraphRow& row) {
        return !row.cut();
    })) << "the cutting from the start is not there yet";
    home_testing::saveScreenshot(window->view(), "detail_transcribe_dragged_ahead_of_the_cut");

    ASSERT_TRUE(waitUntil([&] { return rows->cutComplete(); }, kCutWaitMs));
    EXPECT_EQ(framesAtRest(window->view()), 0) << "a screen at rest draws no frame";
}

TEST_F(DetailScreen, TheScrollBarsEndShowsTheTextsEnd) {
    // The scroll bar's handle dragged to the end of its track, after a long paragraph's cut and
    // while it runs (rows in sight are cut then, and the cut goes on through the text above): the
    // list stands at its end with the text's last line whole in view, also once the cut is over.
    for (const bool duringTheCut : {false, true}) {
        SCOPED_TRACE(duringTheCut ? "during the cut" : "after the cut");
        auto logic = show(makeProject(unbrokenTalk(30000)));
        app::ParagraphListModel* rows = logic->transcribeLogic()->state()->paragraphs();
        if (!duringTheCut) ASSERT_TRUE(waitUntil([&] { return rows->cutComplete(); }, kCutWaitMs));
        QQuickItem* list = find("transcribeView");
        dragScrollBar(*window, 1.0);
        settle();
        if (duringTheCut) ASSERT_FALSE(rows->cutComplete()) << "the cut still runs";
        const int paragraph = rows->paragraphs().size() - 1;
        const int last = rows->paragraphs()[paragraph].text.length() - 1;
        // The bottom of the text's last line: its top, one line pitch (the line height applies to
        // the last line too) and the 8 px below a paragraph.
        auto lastLineBottom = [&]() -> std::optional<qreal> {
            const std::optional<qreal> top = lineOnScreen(list, *rows, paragraph, last);
            const QList<std::pair<int, qreal>> lines = rowLines(*rows, rows->rows().last());
            if (!top || lines.size() < 2) return std::nullopt;
            return *top + (lines[1].second - lines[0].second);
        };
        const std::optional<qreal> bottom = lastLineBottom();
        ASSERT_TRUE(bottom) << "the last line is not in sight";
        EXPECT_LE(*bottom, list->height() + 0.5) << "the last line is cut off";
        EXPECT_GE(*bottom, list->height() - 8 - 0.5) << "the list stops short of its end";
        EXPECT_TRUE(list->property("atYEnd").toBool());
        home_testing::saveScreenshot(window->view(), duringTheCut
                                                         ? "detail_transcribe_scroll_bar_at_its_end_during_the_cut"
                                                         : "detail_transcribe_scroll_bar_at_its_end");
        if (!duringTheCut) continue;
        ASSERT_TRUE(waitUntil([&] { return rows->cutComplete(); }, kCutWaitMs));
        settle();
        const std::optional<qreal> afterCut = lastLineBottom();
        ASSERT_TRUE(afterCut) << "the last line is not in sight once the cut is over";
        EXPECT_LE(*afterCut, list->height() + 0.5) << "the last line is cut off once the cut is over";
        EXPECT_TRUE(list->property("atYEnd").toBool()) << "once the cut is over";
    }
}

TEST_F(DetailScreen, TheReadersPlaceHoldsWhileTheCutGoesOn) {
    // The scroll bar dragged to the end or to the middle while a long paragraph is cut, then the
    // wheel turned down to the last line: the cut from the start then goes through all the text
    // above, and cuts again the part in sight. The line at the top of the list stays where it was
    // on the screen, to the half pixel the list leaves alone each time the cut changes rows; a
    // list moved to its end stays at its end, and a last line in sight stays in sight.
    const struct {
        double share;
        bool wheelToTheEnd;
    } cases[] = {{1.0, false}, {1.0, true}, {0.5, false}};
    for (const auto& place : cases) {
        SCOPED_TRACE(testing::Message() << place.share << (place.wheelToTheEnd ? ", wheel" : ""));
        auto logic = show(makeProject(unbrokenTalk(30000)));
        app::ParagraphListModel* rows = logic->transcribeLogic()->state()->paragraphs();
        ASSERT_FALSE(rows->cutComplete()) << "the cut still runs";
        QQuickItem* list = find("transcribeView");
        dragScrollBar(*window, place.share);
        settle();
        settle();
        const int length = rows->paragraphs().first().text.length();
        const auto endInSight = [&] {
            const std::optional<qreal> end = lineOnScreen(list, *rows, 0, length - 1);
            return end && *end < list->height();
        };
        // Ten notches at a time until the last line is in sight: the rows cut in sight on the way
        // make the list longer than it guessed.
        for (int turns = 0; place.wheelToTheEnd && !endInSight() && turns < 10; ++turns) {
            const QPointF at = QuickWindow::box(list).center();
            QWheelEvent wheel(at, window->view().mapToGlobal(at), QPoint(), QPoint(0, -120 * 10), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&window->view(), &wheel);
            ASSERT_TRUE(waitUntil([&] { return !list->property("moving").toBool(); }, kLoadedMachineWaitMs));
            settle();
        }
        const auto [paragraph, offset] = topLine(list, *rows);
        ASSERT_EQ(paragraph, 0);
        ASSERT_GE(offset, 0);
        const std::optional<qreal> before = lineOnScreen(list, *rows, paragraph, offset);
        ASSERT_TRUE(before);
        const bool endWasInSight = endInSight();
        if (place.wheelToTheEnd) ASSERT_TRUE(endWasInSight) << "the wheel went to the end";
        ASSERT_FALSE(rows->cutComplete()) << "the cut from the start is behind";
        // Each change the cut makes: where the line at the top was before it and is after the
        // list has kept its place (the list's own handlers run first).
        const bool keptAtEnd = list->property("showsEnd").toBool();
        const int roundedBefore = roundedRowsBelow(*rows, paragraph, offset);
        struct Round {
            std::pair<int, int> line;
            qreal y;
        };
        std::optional<Round> round;
        QList<qreal> shifts;
        int lost = 0;
        QObject rounds;
        QObject::connect(rows, &app::ParagraphListModel::rowsAboutToBeCut, &rounds, [&] {
            round.reset();
            const auto top = topLine(list, *rows);
            if (top.second < 0) return;
            if (const std::optional<qreal> y = lineOnScreen(list, *rows, top.first, top.second)) round = {top, *y};
        });
        QObject::connect(rows, &app::ParagraphListModel::rowsCut, &rounds, [&] {
            if (!round) return;
            const std::optional<qreal> y = lineOnScreen(list, *rows, round->line.first, round->line.second);
            if (y)
                shifts << *y - round->y;
            else
                ++lost;
        });
        ASSERT_TRUE(waitUntil([&] { return rows->cutComplete(); }, kCutWaitMs));
        QObject::disconnect(&rounds, nullptr, nullptr, nullptr);
        settle();
        const QList<std::pair<int, qreal>> lines = rowLines(*rows, rows->rows().first());
        ASSERT_GE(lines.size(), 2);
        const qreal line = lines[1].second - lines[0].second;  // the line pitch
        const std::optional<qreal> after = lineOnScreen(list, *rows, paragraph, offset);
        ASSERT_TRUE(after) << "the text at the top is no longer in sight";
        const qreal moved = *after - *before;
        if (keptAtEnd) {
            // Kept at its end, the list moves its text by what the rows below the top line gained:
            // a line where the part cut on its own breaks its lines elsewhere once the cut from the
            // start reaches it, and the rounding of each row drawn at its text's height, which is
            // rounded up to a pixel.
            const int rounded = std::max(roundedBefore, roundedRowsBelow(*rows, paragraph, offset));
            EXPECT_LE(std::abs(moved), line + rounded) << "from " << *before << " to " << *after;
        } else {
            // The list leaves only a shift under half a pixel each time the cut changes rows (text
            // positions come in 64ths of a pixel, which the list's figure and this test's may round
            // apart); between the changes, the rows drawn at their text's height settle at a
            // height rounded up to a pixel, which moves the text by less than one.
            ASSERT_FALSE(shifts.isEmpty()) << "the cut changed no rows while the place was kept";
            EXPECT_EQ(lost, 0) << "the line at the top went out of sight";
            qreal sum = 0;
            for (qreal shift : shifts) {
                EXPECT_LE(std::abs(shift), 0.5 + 2.0 / 64);
                sum += shift;
            }
            EXPECT_LT(std::abs(moved - sum), 1.0) << "the text moved between the cut's changes";
        }
        if (place.share == 0.5) home_testing::saveScreenshot(window->view(), "detail_transcribe_part_cut_again");
        if (endWasInSight) EXPECT_TRUE(endInSight()) << "the last sentence in sight";
    }
}

TEST_F(DetailScreen, ResizesDuringTheCutLeaveAScreenAtRest) {
    // The window made larger and back while a long paragraph is cut, twenty times: each time, once
    // the cut is over, the screen draws no frame.
    auto logic = show(makeProject(unbrokenTalk(12000)));
    app::ParagraphListModel* rows = logic->transcribeLogic()->state()->paragraphs();
    QQuickItem* list = find("transcribeView");
    const QSize size = window->view().size();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        window->view().resize(1600, 1000);
        ASSERT_TRUE(waitUntil([&] { return rows->textLayout().width == list->width(); }));
        settle();
        ASSERT_FALSE(rows->cutComplete()) << "the cut runs";
        window->view().resize(size);
        ASSERT_TRUE(waitUntil([&] { return rows->textLayout().width == list->width(); }));
        ASSERT_TRUE(waitUntil([&] { return rows->cutComplete(); }, kCutWaitMs));
        EXPECT_EQ(framesAtRest(window->view()), 0) << "a screen at rest draws no frame";
        // Somewhere else in the text for the next round.
        list->setProperty("contentY", list->property("contentY").toReal() + (round % 2 ? -3000 : 7000));
    }
}

TEST_F(DetailScreen, NoRowFarOutOfSightMovesWhileTheCutWorksAboveTheView) {
    // After a resize during the cut, the cut starts again from the paragraph's start, far above
    // the rows in sight, and inserts and removes rows there with every batch. A row the list kept
    // built out there (its current row, which it has no use for) would be moved each time: a
    // frame each, with the same picture, for the whole cut.
    auto logic = show(makeProject(unbrokenTalk(60000)));
    app::ParagraphListModel* rows = logic->transcribeLogic()->state()->paragraphs();
    QQuickItem* list = find("transcribeView");
    dragScrollBar(*window, 0.6);
    settle();
    const QSize size = window->view().size();
    window->view().resize(1600, 1000);
    ASSERT_TRUE(waitUntil([&] { return rows->textLayout().width == list->width(); }));
    settle();
    window->view().resize(size);
    ASSERT_TRUE(waitUntil([&] { return rows->textLayout().width == list->width(); }));
    settle();
    int farMoves = 0;
    for (QQuickItem* item : list->property("contentItem").value<QQuickItem*>()->childItems())
        QObject::connect(item, &QQuickItem::yChanged, item, [&, item] {
            const qreal top = list->property("contentY").toReal();
            if (item->y() + item->height() < top - 2 * list->height() || item->y() > top + 3 * list->height())
                ++farMoves;
        });
    ASSERT_FALSE(rows->cutComplete()) << "the cut runs";
    QTest::qWait(1500);
    EXPECT_EQ(farMoves, 0);
}

TEST_F(DetailScreen, TheCutOutOfSightDrawsNoFrame) {
    // A long paragraph's cut at the lines goes on for seconds on its worker after the rows in sight
    // are cut. Meanwhile the reader does nothing and nothing on the screen changes: the window comes
    // to rest and draws no frame until the cut is over, and then shows the same picture (the
    // scroll bar's handle of a text this long is below a pixel wherever it stands).
    auto logic = show(makeProject(unbrokenTalk(120000)));
    app::ParagraphListModel* rows = logic->transcribeLogic()->state()->paragraphs();
    waitForRest(window->view());
    const QImage before = window->view().grabWindow();
    ASSERT_FALSE(rows->cutComplete()) << "the screen came to rest only once the cut was over";
    // For up to a second while the cut runs: the frames, and the changes of rows the view hears of
    // (each would have it lay them out again). Taking the cut rows in at the end is not counted.
    int frames = 0, changes = 0;
    QObject counter;
    QObject::connect(&window->view(), &QQuickWindow::frameSwapped, &counter, [&] {
        if (!rows->cutComplete()) ++frames;
    });
    const auto change = [&] {
        if (!rows->cutComplete()) ++changes;
    };
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, &counter, change);
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, &counter, change);
    QObject::connect(rows, &QAbstractItemModel::dataChanged, &counter, change);
    QElapsedTimer counted;
    counted.start();
    waitUntil([&] { return rows->cutComplete(); }, 1000);
    ASSERT_GE(counted.elapsed(), 250) << "the cut ran while the frames were counted";
    EXPECT_EQ(frames, 0) << "frames while the cut runs out of sight";
    EXPECT_EQ(changes, 0) << "changes of rows while the cut runs out of sight";
    ASSERT_TRUE(waitUntil([&] { return rows->cutComplete(); }, kCutWaitMs));
    EXPECT_EQ(window->view().grabWindow(), before) << "the picture once the cut is over";
}

TEST_F(DetailScreen, PlayingDrawsOneFramePerChange) {
    // Sentences of 300 ms with pauses of 20 ms between them, a paragraph every five, played
    // through by position reports at the display's pace: each report that changes what is shown
    // (the sentence highlighted, the whole seconds of the time and the slider) may draw one frame
    // while the list stands still, and the list one more after each scroll to a new paragraph (it
    // builds the rows around the new place and corrects its estimated height). The 300 ms scroll
    // draws the frames that move the list. A busy machine may merge changes into fewer frames.
    ProjectSpec spec;
    spec.original = meetingTalk(60, 5, 300, 279);
    auto logic = show(makeProject(spec));
    auto* view = logic->transcribeLogic()->state();
    QQuickItem* list = find("transcribeView");
    waitForRest(window->view());  // a screen at rest first
    QSignalSpy scrolls(list->findChild<QObject*>("paragraphScroll"), SIGNAL(started()));
    int stillFrames = 0, movingFrames = 0, changes = 0, highlights = 0, clears = 0;
    qreal framedY = list->property("contentY").toReal();
    const auto counting = QObject::connect(&window->view(), &QQuickWindow::frameSwapped, [&] {
        const qreal y = list->property("contentY").toReal();
        ++(y != framedY ? movingFrames : stillFrames);
        framedY = y;
    });
    QTimer reports;
    reports.setInterval(16);
    qint64 position = 0;
    QObject::connect(&reports, &QTimer::timeout, [&] {
        const int sentence = view->currentSegmentIndex();
        const QString time = logic->state()->timeText();
        logic->onPosition(position += 40);
        if (view->currentSegmentIndex() != sentence) ++(view->currentSegmentIndex() >= 0 ? highlights : clears);
        if (view->currentSegmentIndex() != sentence || logic->state()->timeText() != time) ++changes;
    });
    reports.start();
    ASSERT_TRUE(waitUntil([&] { return position >= 60 * 300; }, 120000));
    reports.stop();
    waitForRest(window->view());  // the last frames counted too
    QObject::disconnect(counting);
    EXPECT_EQ(highlights, 60);
    EXPECT_EQ(clears, 1) << "only after the last sentence: no pause between two takes the highlight off";
    EXPECT_GT(scrolls.size(), 0) << "the list followed the sentences";
    EXPECT_GT(movingFrames, 0);
    EXPECT_LE(stillFrames, changes + scrolls.size());
}

TEST_F(DetailScreen, ASeekDuringTheCutShowsThePlayedSentence) {
    // One paragraph so long that its cut at the lines still runs when the slider seeks far ahead:
    // the sentence played is in sight as soon as the list has moved, not the place its share of
    // the list's estimated height gives.
    auto logic = show(makeProject(unbrokenTalk(30000)));
    app::ParagraphListModel* rows = logic->transcribeLogic()->state()->paragraphs();
    ASSERT_FALSE(rows->cutComplete()) << "the cut still runs";
    QQuickItem* list = find("transcribeView");
    auto rowAt = [&](qreal y) {
        int row = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, list->width() / 2),
                                  Q_ARG(qreal, list->property("contentY").toReal() + y));
        return row;
    };
    for (const int sentence : {24000, 9000}) {
        SCOPED_TRACE(sentence);
        logic->seekTo(qint64(sentence) * 100 + 50);
        ASSERT_EQ(logic->transcribeLogic()->state()->currentSegmentIndex(), sentence);
        // The scroll to the paragraph ends.
        QObject* scroll = list->findChild<QObject*>("paragraphScroll");
        ASSERT_TRUE(waitUntil([&] { return !scroll->property("running").toBool(); }, 60000));
        settle();
        // The view shows rows from its top, down to its bottom or to the list's end, and the played
        // sentence's row among them.
        const int played = rows->rowOfSegment(sentence);
        ASSERT_GE(played, 0);
        const int first = rowAt(1), last = rowAt(list->height() - 1);
        ASSERT_GE(first, 0) << "no row at the top of the view";
        ASSERT_TRUE(last >= 0 || list->property("atYEnd").toBool()) << "no row at the bottom of the view";
        EXPECT_GE(played, first);
        EXPECT_LE(played, last >= 0 ? last : rows->count() - 1);
    }
}

}  // namespace
