// The transcribe recording screen in an offscreen window over its controller, with a stand-in
// host: what it shows by mode and switch, the microphone warning, and the exit dialog's answers.
#include "home_fixture.h"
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
    bool visible(const QString& name) {
        QQuickItem* item = w().find(name);
        return item && item->isVisible();
    }
    std::unique_ptr<QuickWindow> window_;
};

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

}  // namespace
