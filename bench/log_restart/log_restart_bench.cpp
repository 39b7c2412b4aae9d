// What an edit costs the event loop when it comes while the store's checkpointer begins the
// write-ahead log anew, on a slow disk. Every flush is made kSlowSyncMs slow (the program stands in
// for the C library's fdatasync and fsync, as bench/stop does). The checkpointer restarts the log
// holding the write lock across the flush of the log's header, so an edit made then waits for the
// lock: the figure is such an edit's commit, made the moment the header's flush begins. Its anchor,
// in the same rounds, is an edit made the moment a checkpoint's flush of the log begins, which
// holds no lock. Medians of alternating rounds.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <vector>

#include "../support/median.h"
#include "preferences/pref.h"
#include "utils/database_store.h"
#include "utils/database_util.h"

namespace {

constexpr int kSlowSyncMs = 2000;

std::atomic<int> g_logRestartDelayMs{0};
// Set on the checkpointer's thread by its write of the log's header (offset 0): its next flush of
// the log is the header's, made with the write lock held.
thread_local bool g_logRestartHeaderWritten = false;
// Which probe the next flush of the log asks for: 1 a checkpoint's, 2 a restart's; 0 none.
std::atomic<int> g_logRestartProbe{0};
std::atomic<bool> g_logRestartWatching{false};

template <typename F> F realLogRestartFunction(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

bool isLog(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 4 && std::string_view(target, size_t(n)).ends_with("-wal");
}

void probeCommit(bool restart);

// On a thread other than the event loop's, a flush of the log asks the event loop for an edit now.
void beforeFlush(int fd) {
    const bool offTheLoop =
        QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread();
    if (g_logRestartWatching && offTheLoop && isLog(fd)) {
        const bool header = g_logRestartHeaderWritten;
        g_logRestartHeaderWritten = false;
        int wanted = header ? 2 : 1;
        if (g_logRestartProbe.compare_exchange_strong(wanted, 0))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [header] { probeCommit(header); }, Qt::QueuedConnection);
    }
    if (const int ms = g_logRestartDelayMs.load()) ::usleep(useconds_t(ms) * 1000);
}

}  // namespace

extern "C" int fdatasync(int fd) {
    static const auto real = realLogRestartFunction<int (*)(int)>("fdatasync");
    beforeFlush(fd);
    return real(fd);
}

extern "C" int fsync(int fd) {
    static const auto real = realLogRestartFunction<int (*)(int)>("fsync");
    beforeFlush(fd);
    return real(fd);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = realLogRestartFunction<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (offset == 0 && g_logRestartWatching && isLog(fd)) g_logRestartHeaderWritten = true;
    return real(fd, data, size, offset);
}

using namespace app;

namespace {

int64_t g_probeProject = 0;
std::vector<double> g_restartCommitsMs, g_checkpointCommitsMs;

void probeCommit(bool restart) {
    QElapsedTimer clock;
    clock.start();
    DatabaseUtil::updateProjectAttributes(g_probeProject, {0, 0, 0});
    (restart ? g_restartCommitsMs : g_checkpointCommitsMs).push_back(double(clock.nsecsElapsed()) / 1e6);
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void editDuringTheLogsRestart(benchmark::State& state) {
    QTemporaryDir dir;
    QString error;
    if (!PreferenceStore::instance().open(dir.filePath("preferences.json"), &error)) qFatal("%s", qPrintable(error));
    PrefUtil::setString("supportPath", dir.path());
    if (auto failure = DatabaseUtil::initDatabase(dir.filePath("database"))) qFatal("%s", qPrintable(*failure));
    ProjectInfo project;
    project.fileName = project.path = "p";
    project.scene = "transcribe";
    project.mode = "meeting";
    DatabaseUtil::insertProject(project);
    g_probeProject = project.id;
    WalCheckpointer& checkpointer = *database_store::store().checkpointer;
    // A log of a few frames, copied back, is begun anew after a second without commits.
    checkpointer.setRestartFramesForTest(4, 0);
    int missed = 0;
    for (auto _ : state) {
        const size_t restarts = g_restartCommitsMs.size(), checkpoints = g_checkpointCommitsMs.size();
        const int restartsBefore = checkpointer.restarts();
        g_logRestartDelayMs = kSlowSyncMs;
        g_logRestartWatching = true;
        // Edits that grow the log; the checkpoint that follows asks for one edit during its first
        // flush of the log, then the restart after the quiet second asks for one during its header.
        for (int i = 0; i < 10; ++i) DatabaseUtil::updateProjectAttributes(project.id, {i, 0, 0});
        g_logRestartProbe = 1;
        waitFor([&] { return g_checkpointCommitsMs.size() > checkpoints; }, 30000);
        g_logRestartProbe = 2;
        if (!waitFor([&] { return g_restartCommitsMs.size() > restarts && checkpointer.restarts() > restartsBefore; },
                     60000))
            ++missed;
        g_logRestartProbe = 0;
        g_logRestartWatching = false;
        g_logRestartDelayMs = 0;
        // The flushes still under way end before the next round.
        waitFor([] { return false; }, 2 * kSlowSyncMs + 500);
    }
    state.counters["commit_during_restart_ms"] = median(g_restartCommitsMs);
    state.counters["anchor_commit_during_checkpoint_ms"] = median(g_checkpointCommitsMs);
    state.counters["flush_delay_ms"] = kSlowSyncMs;
    state.counters["rounds_without_restart"] = missed;
    DatabaseUtil::closeForTest();
}
BENCHMARK(editDuringTheLogsRestart)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
