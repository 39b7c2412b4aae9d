// The start's recovery of a recording cut short (the program killed while saving) that left a
// large transcript document without its row, beside its WAV file and its journal. It runs as the
// start runs it, on the event loop with a 5 ms timer beating; the figures are the longest gap
// between two beats (how long the window stood still) and the process's peak resident memory
// over the recovery. The anchor is the same start with a 1 MB document, in the same run;
// alternating rounds, medians.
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
