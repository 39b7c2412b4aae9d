// The transcribe recording screen in an offscreen window over its controller, with a stand-in
// host: what it shows by mode and switch, the microphone warning, and the exit dialog's answers.
#include <QSignalSpy>
#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"

#include "home_fixture.h"
#include "pages/record_translation/record_translation_logic.h"
#include "quick_fixture.h"
#include "screenshot.h"
#include "utils/project_file_util.h"

using home_test::HomeTest;
using kit_testing::QuickWindow;
using testing_support::waitUntil;

namespace {

class RecordScreen : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        window_ = std::make_unique<QuickWindow>();
        ASSERT_TRUE(window_->load("import Tallivox\nMain {}"));
    }
    void TearDown() override {
        window_.reset();
        HomeTest::TearDown();
    }
    // Opens the screen for a new project as the card does and waits until it shows its content.
    app::ProjectInfo open(bool realtime, const QString& mode) {
        app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo("transcribe", mode, QString("cn"));
        app::AppRouter::instance()->replaceAll("/recordTranscribe",
                                               QVariantList{QVariant::fromValue<qlonglong>(p.id), realtime, mode});
        QQuickItem* stack = w().find("routeStack");
        EXPECT_TRUE(waitUntil([&] { return visible("recordContent") && !stack->property("busy").toBool(); }, 5000));
        return p;
    }
    QuickWindow& w() { return *window_; }
    // Waits until the window has drawn what the last events changed.
    // No toast over the text (the recording screens warn that these tests have no recognition).
    bool noToastShown() {
        return waitUntil(
            [&] {
                const QList<QQuickItem*> toasts = kit_testing::findItems(w().view().contentItem(), "toast");
                return std::none_of(toasts.begin(), toasts.end(), [](QQuickItem* t) { return t->isVisible(); });
            },
            10000);
    }
    void nextFrame() {
        QSignalSpy swapped(&w().view(), &QQuickWindow::frameSwapped);
        w().view().update();
        swapped.wait(5000);
    }
    bool visible(const QString& name) {
        QQuickItem* item = w().find(name);
        return item && item->isVisible();
    }
    std::unique_ptr<QuickWindow> window_;
};

// Results as the recognition stand-in sends them: sentences of four words, a partial result per
// word, every third sentence ending its paragraph; the translation follows each final sentence.
void feedSentences(int from, int count, app::TranscribeLogic* transcript,
                   app::TranslationLogic* translation = nullptr) {
    const QStringList words = {"今天", "我们", "讨论", "进度"};
    for (int n = from; n < from + count; ++n) {
        for (int w = 1; w <= 4; ++w) {
            app::AstResultResponse r;
            r.type = w == 4 ? 0 : 1;
            app::AstStructWsResponse ws;
            for (int i = 0; i < w; ++i) ws.cw << app::AstStructCwResponse{0, words[i], "n", "0", 0, 0, 0};
            if (w == 4) ws.cw << app::AstStructCwResponse{0, "。", n % 3 == 2 ? "g" : "p", "0", 0, 0, 0};
            r.ws = QList<app::AstStructWsResponse>{ws};
            transcript->handleAstTranscribeStructEvent(r, "cn");
        }
        if (!translation) continue;
        app::AstResultResponse t;
        t.type = 0;
        t.dst = QString("Sentence %1.").arg(n + 1);
        t.isParagraphEnd = n % 3 == 2 ? "1" : "0";
        translation->handleAstTranscribeStructEvent(t, "en");
    }
}

// The window as drawn, one pixel per logical pixel, so item boxes index it at any scale factor.
QImage grabLogical(QQuickWindow& view) {
    const QImage image = view.grabWindow();
    const qreal ratio = view.devicePixelRatio();
    if (ratio == 1) return image;
    QImage logical = image.scaled(qRound(image.width() / ratio), qRound(image.height() / ratio), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    logical.setDevicePixelRatio(1);
    return logical;
}

// The rows of the area that hold ink (text darker than the panel), as [first, last] runs.
QList<std::pair<int, int>> inkedLines(const QImage& image, QRect area) {
    QList<std::pair<int, int>> lines;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x) ink = qGray(image.pixel(x, y)) < 160;
        if (!ink) continue;
        if (!lines.isEmpty() && lines.last().second == y - 1)
            lines.last().second = y;
        else
            lines << std::pair{y, y};
    }
    return lines;
}

// The first inked column of the rows, or -1.
int firstInkedColumn(const QImage& image, QRect area, std::pair<int, int> rows) {
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = rows.first; y <= rows.second; ++y)
            if (qGray(image.pixel(x, y)) < 160) return x;
    return -1;
}

TEST_F(RecordScreen, ModeAndSwitchDecideWhatShows) {
    struct Case {
        bool realtime;
        const char* mode;
        bool mute, tools, large, small;
        const char* badge;
    };
    const Case cases[] = {
        {false, "meeting", true, false, true, false, "会议模式"},
        {true, "media", false, true, false, true, "音视频模式"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        open(c.realtime, c.mode);
        EXPECT_EQ(visible("muteButton"), c.mute);
        EXPECT_EQ(visible("headerTools"), c.tools);
        EXPECT_EQ(visible("largeWaveform"), c.large);
        EXPECT_EQ(visible("smallWaveform"), c.small);
        EXPECT_EQ(w().find("modeBadgeText")->property("text"), c.badge);
        EXPECT_EQ(w().find("recordTitle")->property("text"), "transcribe file");
        EXPECT_EQ(w().find("elapsedTime")->property("text"), "00:00:00");
        if (c.realtime) {
            // The transcript's scroll bar: 5 px wide, 6 px from the panel's side, 24 px from its ends.
            const QRectF panel = QuickWindow::box(w().find("transcriptPanel"));
            QQuickItem* bar = w().find("liveScrollBar");
            ASSERT_TRUE(bar);
            EXPECT_EQ(QuickWindow::box(bar), QRectF(panel.right() - 11, panel.top() + 24, 5, panel.height() - 48));
        }
        home_testing::saveScreenshot(w().view(), QString("record_transcribe_") + c.mode);
    }
}

TEST_F(RecordScreen, MicrophoneWarningOnlyInMeetingModeAndOnce) {
    host_.answers["checkMicActive"] = channel::MethodReply::success(false);
    for (const char* mode : {"media", "meeting"}) {
        SCOPED_TRACE(mode);
        recorder_test::Presenter presenter;
        const int checks = host_.count("checkMicActive");
        open(false, mode);
        const bool meeting = QString(mode) == "meeting";
        ASSERT_TRUE(waitUntil([&] { return host_.count("checkMicActive") == checks + (meeting ? 1 : 0); }, 5000));
        ASSERT_TRUE(waitUntil([&] { return presenter.toasts.size() == (meeting ? 1u : 0u); }, 5000));
        // Later frames do not warn again.
        w().clickItem(w().find("pauseButton"));
        w().clickItem(w().find("pauseButton"));
        settle();
        EXPECT_EQ(host_.count("checkMicActive"), checks + (meeting ? 1 : 0));
        if (meeting) EXPECT_EQ(presenter.toasts, std::vector<QString>{"请打开麦克风权限"});
    }
}

TEST_F(RecordScreen, ExitDialogAnswers) {
    struct Case {
        const char* name;
        QString button;  // objectName of what is clicked in the dialog; empty: a tap outside
        QString event;   // the last event afterwards
        bool leaves;     // the recording is abandoned and the screen goes
    };
    const Case cases[] = {
        {"cancel", "exitChoice0", "FD2504003002", false},
        {"close button", "dialogCloseButton", "FD2504003003", false},
        {"tap outside", "", "FD2504003001", false},
        {"exit", "exitChoice1", "FD2504003004", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const app::ProjectInfo p = open(false, "media");
        w().clickItem(w().find("backButton"));
        ASSERT_TRUE(waitUntil([&] { return visible("exitConfirm"); }, 5000));
        EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2504003001");
        // Three buttons 32 px high in one row, 8 px apart.
        for (int i = 0; i < 3; ++i) {
            const QRectF b = QuickWindow::box(w().find(QString("exitChoice%1").arg(i)));
            EXPECT_EQ(b.height(), 32);
            if (i > 0)
                EXPECT_EQ(b.left() - QuickWindow::box(w().find(QString("exitChoice%1").arg(i - 1))).right(), 8) << i;
        }
        if (QString(c.name) == "cancel") home_testing::saveScreenshotInBothThemes(w().view(), "record_exit_dialog");
        if (c.button.isEmpty()) {
            w().click(QPointF(20, 680));
        } else {
            QQuickItem* button = w().find(c.button);
            ASSERT_TRUE(button) << c.button.toStdString();
            w().clickItem(button);
        }
        ASSERT_TRUE(waitUntil([&] { return !visible("exitConfirm"); }, 5000));
        settle();
        EXPECT_EQ(app::LogReportUtils::lastEventId(), c.event);
        if (c.leaves) {
            ASSERT_TRUE(waitUntil([&] { return app::AppRouter::instance()->current() == "/home"; }, 5000));
            EXPECT_FALSE(app::DatabaseUtil::findProjectById(p.id).has_value());
        } else {
            EXPECT_EQ(app::AppRouter::instance()->current(), "/recordTranscribe");
            EXPECT_TRUE(app::DatabaseUtil::findProjectById(p.id).has_value());
        }
    }
}

// The elapsed time follows the recording's duration, which grows with every block of audio; the
// screen hears of it once per whole second shown, not once per block.
TEST_F(RecordScreen, ElapsedTimeChangesOncePerSecond) {
    open(false, "meeting");
    auto recording = app::Registry::find<app::RecordTranscribeLogic>();
    ASSERT_TRUE(recording);
    QObject* page = w().find("routeStack")->property("currentItem").value<QObject*>();
    ASSERT_TRUE(page);
    auto* screen = page->property("screenLogic").value<QObject*>();
    ASSERT_TRUE(screen);
    app::RecordTranscribeState* state = recording->state();
    state->setRecordDuration(0);
    QSignalSpy announced(screen, SIGNAL(elapsedChanged()));
    QStringList shown;
    for (qint64 ms = 40; ms <= 2480; ms += 40) {
        const int before = int(announced.count());
        state->setRecordDuration(ms);
        if (announced.count() > before) shown << screen->property("elapsed").toString();
    }
    EXPECT_EQ(shown, QStringList({"00:00:01", "00:00:02"}));
    state->setRecordDuration(3 * 3600 * 1000 + 61 * 1000 + 999);
    EXPECT_EQ(announced.count(), 3);
    EXPECT_EQ(screen->property("elapsed"), "03:01:01");
    EXPECT_EQ(w().find("elapsedTime")->property("text"), "03:01:01");
}

// The live text of both recording screens sits inside its panel, 24 px in, also once it scrolls;
// the translation column's lines start with a word, never with a blank.
TEST_F(RecordScreen, LiveTextSitsInsideItsPanelAndLinesStartWithAWord) {
    open(true, "media");
    feedSentences(0, 150, app::Registry::find<app::RecordTranscribeLogic>()->transcribeLogic());
    QQuickItem* view = w().find("transcribeView");
    waitUntil([&] { return view->property("atYEnd").toBool() && view->property("contentY").toReal() > 0; }, 5000);
    ASSERT_TRUE(noToastShown());
    nextFrame();
    home_testing::saveScreenshot(w().view(), "record_transcribe_live_text");
    ASSERT_TRUE(view->property("atYEnd").toBool() && view->property("contentY").toReal() > 0)
        << view->property("contentY").toReal() << " " << view->property("count").toInt();
    const QImage image = grabLogical(w().view());
    const QRect panel = QuickWindow::box(w().find("transcriptPanel")).toRect();
    const QRect text = QuickWindow::box(view).toRect();
    EXPECT_EQ(text.top(), panel.top() + 24);
    EXPECT_EQ(text.left(), panel.left() + 24);
    // Nothing drawn in the panel's margin above the text.
    EXPECT_TRUE(inkedLines(image, QRect(text.left(), panel.top(), text.width(), 24)).isEmpty());

    app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo("translation", "media", QString("cn"), QString("en"));
    auto* card = app::Registry::find<app::HomeBasicCardLogic>()->state();
    card->setTranslationSourceCode("cn");
    card->setTranslationTargetCode("en");
    app::AppRouter::instance()->replaceAll("/recordTranslation", QVariantList{qlonglong(p.id), true, "media"});
    QQuickItem* stack = w().find("routeStack");
    ASSERT_TRUE(waitUntil([&] { return visible("recordContent") && !stack->property("busy").toBool(); }, 5000));
    auto recording = app::Registry::find<app::RecordTranslationLogic>();
    feedSentences(0, 14, recording->transcribeLogic(), recording->translationLogic());
    // A swap in the middle of a sentence: its words so far end the paragraph, in the final colour.
    app::AstResultResponse partial;
    partial.type = 1;
    partial.ws = QList<app::AstStructWsResponse>{{{app::AstStructCwResponse{0, "今天我们", "n", "0", 0, 0, 0}}, 0, 0}};
    recording->transcribeLogic()->handleAstTranscribeStructEvent(partial, "cn");
    nextFrame();  // drawn as a partial first
    recording->splitParagraph();
    feedSentences(14, 2, recording->transcribeLogic(), recording->translationLogic());
    ASSERT_TRUE(noToastShown());
    nextFrame();
    home_testing::saveScreenshot(w().view(), "record_translation_live_text");
    const QImage translated = grabLogical(w().view());
    const QRect transcriptColumn = QuickWindow::box(w().find("transcribeView")).toRect();
    int partialBlue = 0;
    for (int y = transcriptColumn.top(); y <= transcriptColumn.bottom(); ++y)
        for (int x = transcriptColumn.left(); x <= transcriptColumn.right(); ++x) {
            const QColor c = translated.pixelColor(x, y);
            if (c.blue() > 180 && c.red() < 80 && c.green() > 80 && c.green() < 150) ++partialBlue;
        }
    EXPECT_EQ(partialBlue, 0);
    // Every line of the translation starts at the column's left edge, in a wide and a narrow window.
    auto linesStartWithAWord = [&](const QImage& image) {
        const QRect column = QuickWindow::box(w().find("translationView")).toRect();
        const QList<std::pair<int, int>> lines = inkedLines(image, column);
        ASSERT_GE(lines.size(), 4);
        for (const auto& line : lines)
            EXPECT_LE(firstInkedColumn(image, column, line) - column.left(), 1) << "line at " << line.first;
    };
    linesStartWithAWord(translated);
    w().view().resize(760, 560);
    nextFrame();
    home_testing::saveScreenshot(w().view(), "record_translation_live_text_narrow");
    const QImage narrow = grabLogical(w().view());
    linesStartWithAWord(narrow);
    // The transcript's paragraphs wrap here: a wrapped line follows at the line spacing, the next
    // paragraph at the line spacing and 8 px more, never closer than a wrapped line.
    const QList<std::pair<int, int>> lines = inkedLines(narrow, QuickWindow::box(w().find("transcribeView")).toRect());
    ASSERT_GE(lines.size(), 6);
    QList<int> steps;
    for (int i = 1; i + 1 < lines.size(); ++i) steps << lines[i].first - lines[i - 1].first;  // the last may be cut
    const int lineStep = *std::min_element(steps.begin(), steps.end());
    for (int step : steps)
        EXPECT_TRUE(std::abs(step - lineStep) <= 1 || std::abs(step - lineStep - 8) <= 1) << step << " vs " << lineStep;
    EXPECT_GT(*std::max_element(steps.begin(), steps.end()), lineStep + 6);  // some paragraphs wrapped
}

}  // namespace
