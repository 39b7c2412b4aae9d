// The send-to-recorder queue as the project list drives it, against the simulated recorder: copies
// one after another byte for byte with their progress in the list's rows, the refusals, and every
// stop (session expiry and logout, a live recording's start, a delete from the list, the recorder
// going away, an abort before the copy's worker has started).
#include <QFuture>

#include "loaded_machine.h"
#include "pages/file/trans_file_manage.h"
#include "recorder_fixture.h"
#include "services/session_checker.h"
#include "services/usb/usb_transfer_file_service.h"
#include "utils/log_report_utils.h"
#include "utils/native_application_util.h"

using app::TransferFileManage;
using app::TransferFileTask;
using app::UsbTransferFileAbortController;
using recorder_test::RecorderTest;
using recorder_test::waitUntil;

namespace {

// The copies, their aborts and the recorder simulator's answers: on a loaded machine each step
// can take seconds; every wait is for something that happens.
constexpr int kSendQueueWait = testing_support::kLoadedMachineWaitMs;

void await(QFuture<void> future) {
    ASSERT_TRUE(waitUntil([&] { return future.isFinished(); }, kSendQueueWait));
}

class SendQueueTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        app::UsbTransferFileService::instance().setTimingForTest(
            {.delayedRetryMs = 5, .progressIntervalMs = 0, .maxRetries = 3, .maxFailedChunksInARow = 4});
        logic_ = std::make_unique<app::FileLogic>();
        logic_->onInit();
        logic_->setTransferQueue(TransferFileManage::forList(logic_.get()));
    }
    void TearDown() override {
        TransferFileManage::instance().abortAllTasks();
        EXPECT_TRUE(idle());
        EXPECT_TRUE(
            waitUntil([] { return !app::UsbTransferFileService::instance().isTransferring(); }, kSendQueueWait));
        logic_.reset();
        RecorderTest::TearDown();
    }
    serial_test::Simulator& listedRecorder() {
        auto& sim = recorder();
        EXPECT_TRUE(attach(qpath(sim)));
        return sim;
    }
    static bool idle(int timeoutMs = kSendQueueWait) {
        return waitUntil([] { return !TransferFileManage::instance().isRunning(); }, timeoutMs);
    }
    void queue(const app::ProjectInfo& p) {
        TransferFileManage::instance().add(
            std::make_shared<TransferFileTask>(p.id, std::make_shared<UsbTransferFileAbortController>(), logic_.get()));
    }
    std::unique_ptr<app::FileLogic> logic_;
};

TEST_F(SendQueueTest, CopiesRunOneAfterAnotherWithProgressInTheRows) {
    auto& sim = listedRecorder();
    sim.setAckLatency(2);
    const QByteArray a = pcm(40 * 2560 + 100, 1), b = pcm(7000, 2), c = pcm(2560, 3);
    app::ProjectInfo pa = project(a), pb = project(b), pc = project(c);
    await(logic_->initProjects());

    // The row's transfer states as the list shows them, from the one it had before the send (other
    // rows' changes may be seen before this row's first one).
    ASSERT_TRUE(logic_->state()->model().find(pa.id));
    std::vector<int64_t> seen{logic_->state()->model().find(pa.id)->transferProgress};
    auto watch = QObject::connect(&logic_->state()->model(), &QAbstractItemModel::dataChanged, [&] {
        if (const app::ProjectInfo* row = logic_->state()->model().find(pa.id))
            if (seen.empty() || seen.back() != row->transferProgress) seen.push_back(row->transferProgress);
    });
    logic_->sendToRecorder(pa.id);
    EXPECT_TRUE(TransferFileManage::instance().isRunning());
    EXPECT_TRUE(TransferFileManage::instance().isTaskTransfering(pa.id));
    EXPECT_EQ(app::LogReportUtils::lastEventId(), "FD2506006001");
    // The list refuses a second copy while one runs; the queue itself takes several.
    logic_->sendToRecorder(pb.id);
    EXPECT_EQ(presenter_.toasts.back(), "等待传输");
    queue(pb);
    queue(pc);
    queue(pb);  // already queued: logged, still one task
    EXPECT_EQ(TransferFileManage::instance().queuedCount(), 3);
    EXPECT_FALSE(TransferFileManage::instance().isTaskTransfering(pb.id));  // waiting

    ASSERT_TRUE(idle());
    QObject::disconnect(watch);
    const auto sessions = sim.sessions();
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(received(sessions[0]), a);
    EXPECT_EQ(received(sessions[1]), b);
    EXPECT_EQ(received(sessions[2]), c);
    for (const auto& p : {pa, pb, pc}) EXPECT_EQ(stored(p.id).transferProgress, 2);
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(logic_->state()->model().find(pa.id)->transferPercent, 100);
    EXPECT_FALSE(app::NativeApplicationUtil::hasBeforeExitHook());
}

TEST_F(SendQueueTest, StopsAbortTheRunningCopyAndDropTheWaitingOnes) {
    auto& sim = listedRecorder();
    sim.setAckLatency(15);
    TransferFileManage::stopOnSessionEnd();
    struct Case {
        const char* name;
        std::function<void()> stop;
    } cases[] = {
        {"session expiry or logout", [] { app::SessionChecker::instance().abortTransfers(); }},
        {"a live recording starts",
         [&sim] {
             // The live stream opens the port once this completes: by then the copy has let it go.
             QFuture<void> stopped = TransferFileManage::instance().abortAllTasks();
             ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, kSendQueueWait));
             EXPECT_FALSE(app::UsbTransferFileService::instance().isTransferring());
             EXPECT_FALSE(host::exportedUsbFactory().isOpen(sim.path()));
         }},
    };
    for (const Case& c : cases) {
        app::ProjectInfo running = project(pcm(200 * 2560)), w1 = project(pcm(100)), w2 = project(pcm(100));
        const size_t before = sim.sessions().size();
        const int frames = sim.audioFramesReceived();
        queue(running);
        queue(w1);
        queue(w2);
        ASSERT_TRUE(waitUntil([&] { return sim.audioFramesReceived() >= frames + 2; }, kSendQueueWait)) << c.name;
        c.stop();
        EXPECT_EQ(TransferFileManage::instance().queuedCount(), 0) << c.name;
        EXPECT_FALSE(TransferFileManage::instance().isRunning()) << c.name;
        ASSERT_TRUE(
            waitUntil([] { return !app::UsbTransferFileService::instance().isTransferring(); }, kSendQueueWait));
        EXPECT_EQ(stored(running.id).transferProgress, -1) << c.name;
        EXPECT_EQ(stored(running.id).transferPercent, 0) << c.name;
        EXPECT_EQ(stored(w1.id).transferProgress, 0) << c.name;
        EXPECT_EQ(stored(w2.id).transferProgress, 0) << c.name;
        EXPECT_EQ(sim.sessions().size(), before + 1) << c.name;  // the waiting ones never started
        EXPECT_TRUE(waitUntil([&] { return !host::exportedUsbFactory().isOpen(sim.path()); }, kSendQueueWait))
            << c.name;
    }
    app::SessionChecker::instance().setAbortTransfers(nullptr);
}

TEST_F(SendQueueTest, DeletingTheCopiedProjectAbortsOnlyItsCopy) {
    auto& sim = listedRecorder();
    sim.setAckLatency(15);
    app::ProjectInfo running = project(pcm(200 * 2560)), next = project(pcm(3000));
    await(logic_->initProjects());
    queue(running);
    queue(next);
    ASSERT_TRUE(waitUntil([&] { return sim.audioFramesReceived() >= 2; }, kSendQueueWait));
    ASSERT_TRUE(waitUntil([&] { return stored(running.id).transferProgress == 1; }, kSendQueueWait));
    logic_->deleteFromRow(running.id);  // the transferring delete question
    logic_->dialogAnswered(true);
    ASSERT_TRUE(waitUntil([&] { return !app::DatabaseUtil::findProjectById(running.id); }, kSendQueueWait));
    ASSERT_TRUE(idle());
    EXPECT_EQ(stored(next.id).transferProgress, 2);
    EXPECT_EQ(received(sim.sessions().back()), pcm(3000));
}

TEST_F(SendQueueTest, AbortBeforeTheWorkerStartsAndARestartRunEachTaskOnce) {
    auto& sim = listedRecorder();
    // Aborted in the moment between its start and its copy's worker: the copy never starts.
    app::ProjectInfo early = project(pcm(5000));
    queue(early);
    ASSERT_TRUE(TransferFileManage::instance().isTaskTransfering(early.id));
    TransferFileManage::instance().abortTaskByProjectId(early.id);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(waitUntil([] { return !app::UsbTransferFileService::instance().isTransferring(); }, kSendQueueWait));
    settle();
    EXPECT_TRUE(sim.sessions().empty());
    EXPECT_NE(stored(early.id).transferProgress, 2);

    // A new copy queued while an aborted one still unwinds runs once, and only it.
    sim.setAckLatency(15);
    app::ProjectInfo aborted = project(pcm(100 * 2560)), fresh = project(pcm(4000));
    queue(aborted);
    ASSERT_TRUE(waitUntil([&] { return sim.audioFramesReceived() >= 2; }, kSendQueueWait));
    TransferFileManage::instance().abortAllTasks();
    queue(fresh);
    ASSERT_TRUE(waitUntil([&] { return stored(fresh.id).transferProgress == 2; }, kSendQueueWait));
    ASSERT_TRUE(idle());
    settle();
    ASSERT_EQ(sim.sessions().size(), 2u);
    EXPECT_EQ(received(sim.sessions().back()), pcm(4000));
    EXPECT_EQ(stored(aborted.id).transferProgress, -1);
}

TEST_F(SendQueueTest, RecorderGoneProjectGoneAndNoRecorder) {
    auto& sim = listedRecorder();
    sim.setAckLatency(15);
    app::ProjectInfo cut = project(pcm(100 * 2560)), deleted = project(pcm(100)), after = project(pcm(100));
    queue(cut);
    queue(deleted);
    queue(after);
    app::DatabaseUtil::deleteProject(deleted.id);  // gone before its turn: ends silently
    ASSERT_TRUE(waitUntil([&] { return sim.audioFramesReceived() >= 2; }, kSendQueueWait));
    sim.unplug();
    app::UsbService::instance()._onDeviceChanged(qpath(sim), false);
    ASSERT_TRUE(idle());
    EXPECT_EQ(stored(cut.id).transferProgress, -1);
    EXPECT_TRUE(std::find(presenter_.toasts.begin(), presenter_.toasts.end(), "设备连接异常，文件传输中断。") !=
                presenter_.toasts.end());
    // With no recorder a queued copy says so and leaves its project as it was.
    ASSERT_TRUE(waitUntil([] { return !app::UsbTransferFileService::instance().isTransferring(); }, kSendQueueWait));
    ASSERT_TRUE(waitUntil([&] { return state().deviceList().isEmpty(); }, kSendQueueWait));
    const int64_t before = stored(after.id).transferProgress;
    queue(after);
    ASSERT_TRUE(idle());
    EXPECT_EQ(presenter_.toasts.back(), "请先连接设备");
    EXPECT_EQ(stored(after.id).transferProgress, before);
}

}  // namespace
