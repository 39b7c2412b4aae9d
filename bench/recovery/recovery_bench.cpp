// The start's recovery of a recording cut short (the program killed while saving) that left a
// large transcript document without its row, beside its WAV file and its journal. It runs as the
// start runs it, on the event loop with a 5 ms timer beating; the figures are the longest gap
// between two beats (how long the window stood still) and the process's peak resident memory
// over the recovery. The anchor is the same start with a 1 MB document, in the same run;
// alternating rounds, medians. The same for a journal a disk fault garbled (a 2 GB sparse file,
// 300 MB of unreadable lines) next to a whole 1 MB journal.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_data_folder.h"
#include "median.h"
#include "models/struct/segment.h"
#include "process_memory.h"
#include "sentence_block.h"
#include "utils/project_file_util.h"
#include "utils/project_recovery.h"
#include "utils/transcript_journal.h"

using namespace app;

namespace {

void stopWith(const char* why) {
    std::fprintf(stderr, "benchmark stopped: %s\n", why);
    std::exit(1);
}

// An interrupted recording: a minute of audio, a journal of the first 200 sentences and a
// document of about `megabytes` MB written block by block (the benchmark's heap keeps none of it).
void leaveInterruptedProject(double megabytes) {
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("cn"));
    QFile wav(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
    const QByteArray header(
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(header + QByteArray(60 * 32000, '\x11')) != 44 + 60 * 32000)
        stopWith("cannot write the WAV file");
    wav.close();
    const QList<Segment> block = sentenceBlock(5);
    TranscriptJournal journal;
    if (!journal.open(ProjectFileUtil::getJournalPath(p, "ast_original"))) stopWith("cannot write the journal");
    journal.update(block.mid(0, 200));
    const QByteArray encoded = Segment::encodeDocument(block);
    const QByteArray inner = encoded.mid(1, encoded.size() - 2);
    QFile document(ProjectFileUtil::getJsonAbsolutePath(p, "ast_original"));
    bool ok = document.open(QIODevice::WriteOnly) && document.write("[") == 1;
    for (qint64 written = 1; ok && written < qint64(megabytes * 1e6); written += inner.size() + 1)
        ok = (written == 1 || document.write(",") == 1) && document.write(inner) == inner.size();
    if (!ok || document.write("]") != 1) stopWith("cannot write the document");
}

struct StartFigures {
    double stallMs = 0;
    double peakMb = 0;
};

// The start's step on an event loop that beats every 5 ms.
StartFigures runStart() {
    StartFigures figures;
    QElapsedTimer sinceBeat;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        figures.stallMs = std::max(figures.stallMs, double(sinceBeat.nsecsElapsed()) / 1e6);
        sinceBeat.restart();
    });
    bool done = false;
    resetPeak();
    QTimer::singleShot(0, [&] {
        ProjectRecovery::recoverInterruptedProjectsInBackground().then(
            QtFuture::Launch::Sync, [&](const RecoveryOutcome& outcome) {
                if (outcome.recovered.size() != 1) stopWith("the project was not recovered");
                done = true;
            });
    });
    sinceBeat.start();
    beat.start();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The gap up to the end counts too: a step that holds the loop to its end has no beat after it.
    figures.stallMs = std::max(figures.stallMs, double(sinceBeat.nsecsElapsed()) / 1e6);
    figures.peakMb = statusMb("VmHWM");
    return figures;
}

void startWithLargeTranscript(benchmark::State& state) {
    BenchDataFolder data;
    const double megabytes = double(state.range(0));
    std::vector<double> stall, peak, anchorStall, anchorPeak;
    int round = 0;
    for (auto _ : state) {
        for (const bool large : {round % 2 == 0, round % 2 != 0}) {
            state.PauseTiming();
            leaveInterruptedProject(large ? megabytes : 1);
            state.ResumeTiming();
            const StartFigures figures = runStart();
            (large ? stall : anchorStall).push_back(figures.stallMs);
            (large ? peak : anchorPeak).push_back(figures.peakMb);
        }
        ++round;
    }
    state.counters["stall_ms"] = median(stall);
    state.counters["peak_resident_MB"] = median(peak);
    state.counters["anchor_1MB_stall_ms"] = median(anchorStall);
    state.counters["anchor_1MB_peak_resident_MB"] = median(anchorPeak);
    DatabaseUtil::closeForTest();
}
BENCHMARK(startWithLargeTranscript)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);

// What a disk fault can leave of a journal, and the anchor: a whole journal of about 1 MB.
enum class JournalKind { Anchor1MB, Sparse2GB, Garbage300MB };

// An interrupted recording with a minute of audio and no document, beside a journal of `kind`.
void leaveProjectWithJournal(JournalKind kind) {
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("cn"));
    QFile wav(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
    const QByteArray header(
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(header + QByteArray(60 * 32000, '\x11')) != 44 + 60 * 32000)
        stopWith("cannot write the WAV file");
    wav.close();
    const QString path = ProjectFileUtil::getJournalPath(p, "ast_original");
    {
        TranscriptJournal journal;
        if (!journal.open(path)) stopWith("cannot write the journal");
        // 2,000 sentences of 60 ideographs: about 1 MB of lines.
        journal.update(sentenceBlock(5).mid(0, kind == JournalKind::Anchor1MB ? 2000 : 200));
    }
    QFile file(path);
    if (kind == JournalKind::Sparse2GB && !file.resize(2LL * 1024 * 1024 * 1024)) stopWith("cannot grow the journal");
    if (kind != JournalKind::Garbage300MB) return;
    if (!file.open(QIODevice::Append)) stopWith("cannot write the journal");
    QByteArray block;
    while (block.size() < 1024 * 1024) block += "\x17garbled journal line\n";
    for (qint64 written = 0; written < 300LL * 1000 * 1000; written += block.size())
        if (file.write(block) != block.size()) stopWith("cannot write the journal");
}

// The start's recovery with a journal a disk fault garbled: how long the step takes (the window
// waits for it), the event loop's longest stall and the peak resident memory, each next to the
// same start with a whole 1 MB journal. Goals: the step within the anchor's time plus 1 s, the
// peak within 100 MB of the anchor's.
void startWithDamagedJournal(benchmark::State& state) {
    BenchDataFolder data;
    const auto kind = JournalKind(state.range(0));
    std::vector<double> stepMs, stall, peak, anchorStepMs, anchorStall, anchorPeak;
    int round = 0;
    for (auto _ : state) {
        for (const bool damaged : {round % 2 == 0, round % 2 != 0}) {
            state.PauseTiming();
            leaveProjectWithJournal(damaged ? kind : JournalKind::Anchor1MB);
            state.ResumeTiming();
            QElapsedTimer step;
            step.start();
            const StartFigures figures = runStart();
            (damaged ? stepMs : anchorStepMs).push_back(double(step.nsecsElapsed()) / 1e6);
            (damaged ? stall : anchorStall).push_back(figures.stallMs);
            (damaged ? peak : anchorPeak).push_back(figures.peakMb);
        }
        ++round;
    }
    state.counters["step_ms"] = median(stepMs);
    state.counters["stall_ms"] = median(stall);
    state.counters["peak_resident_MB"] = median(peak);
    state.counters["anchor_1MB_step_ms"] = median(anchorStepMs);
    state.counters["anchor_1MB_stall_ms"] = median(anchorStall);
    state.counters["anchor_1MB_peak_resident_MB"] = median(anchorPeak);
    state.counters["goal_step_beyond_anchor_ms"] = 1000;
    state.counters["goal_peak_beyond_anchor_MB"] = 100;
    DatabaseUtil::closeForTest();
}
BENCHMARK(startWithDamagedJournal)
    ->ArgName("sparse2GB_garbage300MB")
    ->Arg(int(JournalKind::Sparse2GB))
    ->Arg(int(JournalKind::Garbage300MB))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
