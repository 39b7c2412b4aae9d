// A copy to the recorder started as the project list's menu starts it, stopped from the other
// screens as a user stops it: the logout in the settings (tap, confirm) and the start of a live
// recording that streams to the recorder. The copy's project ends as failed, the copy's port is
// closed before anything else uses it, and the recorder keeps the part it received, without an end.
#include "pages/file/trans_file_manage.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "preferences/pref.h"
#include "road_window_fixture.h"
#include "services/session_checker.h"
#include "services/usb/usb_transfer_file_service.h"
#include "usb/exported_usb_factory.h"

using app::TransferFileManage;
using live_test::RoadWindowTest;
using testing_support::waitUntil;

namespace {

class SendStops : public RoadWindowTest {
protected:
    void SetUp() override {
        RoadWindowTest::SetUp();
        TransferFileManage::stopOnSessionEnd();  // as the start-up does
        ASSERT_TRUE(openWindow());
        sim_ = &recorder();
        ASSERT_TRUE(attach(qpath(*sim_)));
        // Slow answers keep the copy running while the test stops it.
        sim_->setAckLatency(20);
    }
    void TearDown() override {
        TransferFileManage::instance().abortAllTasks();
        EXPECT_TRUE(waitUntil([] { return !app::UsbTransferFileService::instance().isTransferring(); }, 20000));
        app::PrefUtil::setBool("recorderIsRealSendToZX8", false);
        app::SessionChecker::instance().setAbortTransfers(nullptr);
        list_.reset();
        RoadWindowTest::TearDown();
    }
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        w().view().grabWindow();  // items made by the last event have their places
        w().clickItem(item);
    }
    QQuickItem* in(const QString& parent, const char* name) { return kit_testing::findItem(w().find(parent), name); }

    // Starts the copy of a long project as the project list's menu does and waits until its
    // frames arrive.
    void startCopy() {
        copied_ = pcm(300 * 2560 + 77, 9);
        copy_ = RecorderTest::project(copied_, "长会议");
        list_ = std::make_unique<app::FileLogic>();
        list_->onInit();
        list_->setTransferQueue(TransferFileManage::forList(list_.get()));
        list_->sendToRecorder(copy_.id);
        ASSERT_TRUE(waitUntil([&] { return sim_->audioFramesReceived() >= 3; }, 20000));
        ASSERT_TRUE(waitUntil([&] { return RecorderTest::stored(copy_.id).transferProgress == 1; }, 10000));
        ASSERT_TRUE(TransferFileManage::instance().isTaskTransfering(copy_.id));
    }
    // The copy was aborted: its row's state, the queue, and on the recorder a first part of the
    // audio in a session that got no end.
    void expectCopyAborted() {
        ASSERT_TRUE(waitUntil([] { return !app::UsbTransferFileService::instance().isTransferring(); }, 20000));
        EXPECT_FALSE(TransferFileManage::instance().isRunning());
        const app::ProjectInfo row = RecorderTest::stored(copy_.id);
        EXPECT_EQ(row.transferProgress, -1);
        EXPECT_EQ(row.transferPercent, 0);
        EXPECT_EQ(row.transferSpeedBps, 0);
        ASSERT_FALSE(sim_->sessions().empty());
        const recorder_sim::Session copySession = sim_->sessions().front();
        const QByteArray part = received(copySession);
        EXPECT_GT(part.size(), 0);
        EXPECT_LT(part.size(), copied_.size());
        EXPECT_EQ(part, copied_.left(part.size()));
        EXPECT_FALSE(copySession.ended);
        EXPECT_FALSE(copySession.exited);
        EXPECT_TRUE(sim_->violations().empty()) << sim_->violations().front();
    }

    std::unique_ptr<app::FileLogic> list_;
    serial_test::Simulator* sim_ = nullptr;
    QByteArray copied_;
    app::ProjectInfo copy_;
};

TEST_F(SendStops, LogoutInTheSettingsAbortsTheRunningCopy) {
    startCopy();
    router()->replaceAll("/settings");
    ASSERT_TRUE(settled("logoutButton"));
    click(w().find("logoutButton"));
    ASSERT_TRUE(waitUntil([&] { return visible("logoutConfirm"); }, 5000));
    click(w().find("logoutConfirm"));
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/auth"; }, 10000));
    expectCopyAborted();
    // The copy's own port is closed and the recorder still answers on a fresh one.
    EXPECT_TRUE(waitUntil([&] { return !host::exportedUsbFactory().isOpen(sim_->path()); }, 10000));
    EXPECT_EQ(sim_->sessions().size(), 1u);
    EXPECT_EQ(state().deviceList().size(), 1);
}

TEST_F(SendStops, ALiveRecordingThatStreamsToTheRecorderAbortsTheRunningCopyFirst) {
    startCopy();
    ASSERT_TRUE(app::PrefUtil::setBool("recorderIsRealSendToZX8", true));
    router()->replaceAll("/home");
    ASSERT_TRUE(settled("transcribeCard"));
    click(kit_testing::findItem(w().find("transcribeCard"), "startButton"));
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/recordTranscribe"; }, 10000));
    auto logic = app::Registry::find<app::RecordTranscribeLogic>();
    ASSERT_TRUE(logic);
    // The live stream opens once the copy has let the port go, and carries the recording.
    ASSERT_TRUE(waitUntil([&] { return sim_->sessions().size() == 2 && sim_->sessions()[1].audioFrames >= 5; }, 20000));
    expectCopyAborted();
    EXPECT_EQ(sim_->sessions()[1].realtime, 1);
    ASSERT_TRUE(record(*logic, 0.5));
    click(w().find("endButton"));
    ASSERT_TRUE(waitUntil([] { return router()->current() == "/home"; }, 30000));
    const recorder_sim::Session live = sim_->sessions()[1];
    EXPECT_TRUE(live.ended);
    EXPECT_GT(live.audio.size(), 0u);
    EXPECT_TRUE(sim_->violations().empty()) << sim_->violations().front();
}

}  // namespace
