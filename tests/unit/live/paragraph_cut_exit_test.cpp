// A quit while a long paragraph is cut at its lines on a worker: the program ends cleanly, also
// when the worker gets little of a core. The program that quits is this one, run again with only
// the case that plays it (a disabled case, run by name), so that the application object's end and
// the process's exit are the real ones.
#include <gtest/gtest.h>
#include <sched.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "child_case.h"
#include "components/trans_view/transcribe_logic.h"
#include "loaded_machine.h"
#include "utils/theme_util.h"

using namespace app;

namespace {

// The process's threads named `name` (their ids).
QList<pid_t> cutExitThreadsNamed(const QString& name) {
    QList<pid_t> ids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ids << pid_t(task.toInt());
    }
    return ids;
}

// A machine at load 40 while the application object ends, quiet once it has gone: `thread` shares
// the caller's core with 40 busy threads of the usual priority until the process's exit begins;
// then the core is its own again while the exit destroys what the program made.
void crowdTheCoreOfUntilExit(pid_t thread) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(thread, sizeof one, &one);
    static std::atomic<bool> busy{true};
    for (int i = 0; i < 40; ++i)
        std::thread([one] {
            sched_setaffinity(0, sizeof one, &one);
            while (busy.load(std::memory_order_relaxed)) {}
        }).detach();
    std::atexit([] { busy = false; });
}

Segment cutExitSentence(const QString& text) {
    Segment s{text, Attribute({.isFinal = true})};
    s.attributes.setShorthandLanguage(QStringLiteral("cn"));
    return s;
}

}  // namespace

// Played by the program run again: the detail screen's transcript, one paragraph of many hours,
// is being cut when the user quits; the screen goes, then the application object and the process.
TEST(ParagraphCutAtExit, DISABLED_QuitWhileCutting) {
    QList<Segment> segments;
    for (int i = 0; i < 20000; ++i)
        segments << cutExitSentence(QStringLiteral("第%1句：会议讨论了下一季度的计划与预算安排。").arg(i));
    auto model = std::make_unique<ParagraphListModel>(&segments, std::make_unique<TranscriptParagraphBuilder>());
    model->segmentsChanged(0);
    model->setTextLayout({560, ThemeUtil::fontFamily(), 14, true});
    ASSERT_FALSE(model->cutComplete());
    QList<pid_t> cutting;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !(cutting = cutExitThreadsNamed(QStringLiteral("paragraph cut"))).isEmpty(); },
                        testing_support::kLoadedMachineWaitMs));
    crowdTheCoreOfUntilExit(cutting.first());
    QTest::qWait(100);
    ASSERT_FALSE(model->cutComplete());
    model.reset();  // the screen goes as the program quits
}

TEST(ParagraphCutAtExit, AQuitWhileAWorkerCutsEndsTheProgramCleanly) {
    QByteArray said;
    ASSERT_NO_FATAL_FAILURE(
        testing_support::runChildCaseToItsEnd(QStringLiteral("ParagraphCutAtExit.DISABLED_QuitWhileCutting"), &said));
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
    EXPECT_FALSE(said.contains("Sanitizer")) << said.constData();
}
