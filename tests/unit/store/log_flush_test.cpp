// Where the store's disk flushes run. The event loop's connection commits at synchronous = NORMAL
// (OFF would leave the write-ahead log's header unflushed when the log begins anew, which a power
// cut can turn into a corrupt file), and still no flush runs on the event loop: across edits of
// every kind, the checkpoints after them, the log begun at the opening and begun anew as it grows,
// the flushes are the checkpointer's and the store's disk worker's.
#include <QThread>
#include <thread>

#include "disk_call_log.h"
#include "store_fixture.h"
#include "utils/database_store.h"
#include "utils/project_file_util.h"

using namespace app;
using store_test::StoreTest;
using testing_support::DiskCall;

namespace {

bool isFlush(const DiskCall& call) { return call.kind == DiskCall::DataSync || call.kind == DiskCall::Sync; }

class LogFlushTest : public StoreTest {
protected:
    static WalCheckpointer& checkpointer() { return *database_store::store().checkpointer; }
    // A small log is begun anew after each round of edits once it is copied back.
    static void restartOften() { checkpointer().setRestartFramesForTest(8, 24); }
};

TEST_F(LogFlushTest, NoFlushOfTheStoreRunsOnTheEventLoop) {
    {
        auto s = database_store::store().db.prepare("PRAGMA synchronous");
        EXPECT_EQ(s.scalarInt(), 1) << "the event loop's connection commits at NORMAL";
    }
    const std::thread::id eventLoop = std::this_thread::get_id();
    const QString wal = QFileInfo(databaseFile()).canonicalFilePath() + "-wal";
    // The edits of the program, each through the gateway as the screens make them.
    const std::vector<std::pair<const char*, std::function<void(int)>>> edits = {
        {"new project", [](int) { ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("cn")); }},
        {"project saved",
         [](int round) {
             ProjectInfo p = DatabaseUtil::findIncompleteProjects().constLast();
             p.summary = QStringLiteral("round %1").arg(round);
             DatabaseUtil::updateProject(p);
         }},
        {"file row",
         [](int) {
             ProjectInfo p = DatabaseUtil::findIncompleteProjects().constLast();
             ProjectFileUtil::initWavAudioFile(p, 1000);
         }},
        {"transfer progress",
         [](int round) {
             const int64_t id = DatabaseUtil::findIncompleteProjects().constLast().id;
             DatabaseUtil::updateProjectAttributes(id, {round, 1, 1000});
         }},
        {"opened",
         [](int) {
             ProjectInfo p = DatabaseUtil::findIncompleteProjects().constLast();
             DatabaseUtil::updateLatestOpenTimeProject(p);
         }},
        {"project deleted",
         [](int) {
             store_test::awaited(DatabaseUtil::deleteProject(DatabaseUtil::findIncompleteProjects().constFirst().id));
         }},
        {"commits flushed", [](int) { store_test::awaited(DatabaseUtil::flushCommits()); }},
    };
    std::vector<DiskCall> calls;
    int restarts = 0, begun = 0;
    std::thread::id checkpointerThread;
    {
        testing_support::DiskCallLog log;
        // The opening: the log is begun (its header written and flushed) by the checkpointer.
        reopen();
        restartOften();
        checkpointerThread = checkpointer().threadId();
        store_test::awaited(DatabaseUtil::whenReady().then([] { return true; }));
        begun = checkpointer().restarts();
        ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("cn"));
        auto waitFor = [](const std::function<int()>& counter, const char* what) {
            const int before = counter();
            EXPECT_TRUE(
                testing_support::waitUntil([&] { return counter() > before; }, testing_support::kLoadedMachineWaitMs))
                << what;
        };
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            for (const auto& [name, edit] : edits) {
                SCOPED_TRACE(name);
                edit(round);
            }
            // The checkpoint after the round copies the log back, and the grown log begins anew.
            waitFor([] { return checkpointer().restarts(); }, "the log begun anew");
            // A commit onto a log that is all copied back, too small to begin anew: one that
            // would restart the log were no reader holding it.
            edits[1].second(round);
            waitFor([] { return checkpointer().checkpoints(); }, "a checkpoint");
            edits[3].second(round);
            waitFor([] { return checkpointer().checkpoints(); }, "a checkpoint");
        }
        restarts = checkpointer().restarts();
        calls = log.calls();
    }
    EXPECT_EQ(begun, 1) << "the opening began the log on the checkpointer's thread";
    EXPECT_GE(restarts, begun + 4);

    // The close deleted the log; the opening began it anew.
    const size_t deleted = testing_support::indexOfDiskCall(calls, DiskCall::Unlink, wal);
    ASSERT_LT(deleted, calls.size());
    int flushes = 0, logFlushes = 0;
    size_t begunAt = calls.size(), returnedAt = calls.size(), firstEventLoopLogWrite = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        const DiskCall& c = calls[i];
        if (c.kind == DiskCall::Write && c.path == wal && c.thread == eventLoop)
            firstEventLoopLogWrite = std::min(firstEventLoopLogWrite, i);
        const bool checkpointers = c.thread == checkpointerThread && c.path == wal && i > deleted;
        if (checkpointers && c.kind == DiskCall::Flushed && begunAt < i) returnedAt = std::min(returnedAt, i);
        if (!isFlush(c)) continue;
        ++flushes;
        EXPECT_NE(c.thread, eventLoop) << "a flush of " << c.path.toStdString() << " on the event loop";
        if (c.path != wal) continue;
        ++logFlushes;
        if (checkpointers) begunAt = std::min(begunAt, i);
    }
    EXPECT_GT(flushes, 0);
    EXPECT_GT(logFlushes, 0);
    // Before the event loop's first commit wrote to the new log, the checkpointer had written the
    // log's header and its flush had returned.
    ASSERT_LT(firstEventLoopLogWrite, calls.size());
    EXPECT_LT(returnedAt, firstEventLoopLogWrite);
}

}  // namespace
