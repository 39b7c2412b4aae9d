// The local store under load: the project list over 10,000 and 100,000 projects, transcript
// documents of 20,000 segments, transfer-state writes at the recorder link's pace, the start-up's
// sweep of leftover temporary files over a library of 5,000 project folders, a save's synced
// last commit, and a save whose audio is flushed before that commit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "../support/median.h"
#include "models/struct/segment.h"
#include "preferences/pref.h"
#include "store/user_info.h"
#include "utils/clock.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/opus_util.h"
#include "utils/project_file_util.h"
#include "utils/temporary_file_sweep.h"
#include "utils/wav_util.h"

using namespace app;

namespace {

// Runs `save(true)` and `save(false)` once a round, alternating which goes first so that both meet
// the same state of the disk; the medians of each.
struct PairedMedians {
    double with;
    double without;
};
PairedMedians alternatingSaves(benchmark::State& state, const std::function<double(bool)>& save) {
    std::vector<double> with, without;
    bool withFirst = true;
    for (auto _ : state) {
        const double first = save(withFirst), second = save(!withFirst);
        with.push_back(withFirst ? first : second);
        without.push_back(withFirst ? second : first);
        withFirst = !withFirst;
    }
    return {median(with), median(without)};
}

const char* const kWords[] = {"Quarterly", "review",    "meeting", "design", "Budget",   "sync",
                              "roadmap",   "Interview", "lecture", "notes",  "Planning", "retro"};
const char* const kKeywords[] = {"", "review", "会议", "zzqx"};

QString cjk(std::mt19937& rng, int count) {
    // The most common ideographs sit low in the block; a small range makes repeats (and hits) likely.
    std::uniform_int_distribution<int> pick(0x4E00, 0x4E00 + 1500);
    QString text;
    for (int i = 0; i < count; ++i) text += QChar(pick(rng));
    return text;
}

QString projectName(std::mt19937& rng, int i) {
    if (i % 2 == 0) return QString("%1 %2 %3").arg(kWords[rng() % 12], kWords[rng() % 12]).arg(i);
    return cjk(rng, 4 + int(rng() % 6)) + (i % 7 == 1 ? QStringLiteral("会议") : QString());
}

QString summary(std::mt19937& rng) {
    QString text;
    while (text.size() < 200) text += (rng() % 10 < 7) ? cjk(rng, 8) : QString(" ") + kWords[rng() % 12] + " ";
    return text.left(200);
}

// One database per size, built once through the access layer, in a folder of its own.
class Databases {
public:
    static void use(int projects) {
        static Databases all;
        auto& folder = all.folders_[projects];
        if (!folder) {
            folder = std::make_unique<QTemporaryDir>();
            open(folder->path());
            fill(projects);
        } else {
            open(folder->path());
        }
    }

private:
    static void open(const QString& folder) {
        DatabaseUtil::closeForTest();
        if (auto error = DatabaseUtil::initDatabase(folder)) qFatal("%s", qPrintable(*error));
    }
    static void fill(int projects) {
        std::mt19937 rng(42);
        auto t = std::make_shared<QDateTime>(QDateTime::fromSecsSinceEpoch(1700000000));
        Clock::setOverride([t] { return *t = t->addMSecs(7); });
        for (int i = 0; i < projects; ++i) {
            ProjectInfo p;
            p.fileName = projectName(rng, i);
            p.summary = summary(rng);
            p.scene = i % 10 < 7 ? "transcribe" : "translation";
            p.mode = i % 2 ? "meeting" : "media";
            p.userId = i % 10 == 9 ? "u2" : "u1";
            p.fileId = QString("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
            p.path = "/home/user/.local/share/Tallivox/file/2025/03/01/" + p.fileName;
            p.srcLanguage = "cn";
            DatabaseUtil::insertProject(p);
        }
        Clock::setOverride({});
    }
    std::map<int, std::unique_ptr<QTemporaryDir>> folders_;
};

void pageAndCount(benchmark::State& state) {
    Databases::use(int(state.range(0)));
    const QString keyword = kKeywords[state.range(1)];
    UserInfo::instance().userId = "u1";
    int64_t total = 0;
    qsizetype listed = 0;
    for (auto _ : state) {
        listed = DatabaseUtil::searchProjects(keyword, true, 0, "updateTime", "all").size();
        total = DatabaseUtil::getTotalProjectNum(keyword, "all");
    }
    state.SetLabel(("keyword \"" + keyword + "\"").toStdString());
    state.counters["listed"] = double(listed);
    state.counters["counted"] = double(total);
}
BENCHMARK(pageAndCount)->ArgsProduct({{10000, 100000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

void countOnly(benchmark::State& state) {
    Databases::use(int(state.range(0)));
    const QString keyword = kKeywords[state.range(1)];
    UserInfo::instance().userId = "u1";
    for (auto _ : state) benchmark::DoNotOptimize(DatabaseUtil::getTotalProjectNum(keyword, "all"));
    state.SetLabel(("keyword \"" + keyword + "\"").toStdString());
}
BENCHMARK(countOnly)->ArgsProduct({{100000}, {0, 1, 3}})->Unit(benchmark::kMillisecond);

QList<Segment> liveDocument(int count) {
    std::mt19937 rng(7);
    QList<Segment> segments;
    for (int i = 0; i < count; ++i)
        segments.append({cjk(rng, 30) + "。", Attribute({.isFinal = true,
                                                         .shorthandStart = i * 3000,
                                                         .shorthandEnd = i * 3000 + 2900,
                                                         .shorthandLanguage = "cn",
                                                         .color = "#00040A"})});
    return segments;
}

void writeTranscript(benchmark::State& state) {
    QTemporaryDir dir;
    const QList<Segment> segments = liveDocument(int(state.range(0)));
    const QString path = dir.filePath("p_ast_original.json");
    for (auto _ : state) {
        if (!FileUtil::writeUtf8File(path, Segment::encodeDocument(segments))) state.SkipWithError("write failed");
    }
    state.counters["bytes"] = double(FileUtil::getFileSize(path).value_or(0));
}
BENCHMARK(writeTranscript)->Arg(20000)->Unit(benchmark::kMillisecond);

void readTranscript(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p_ast_original.json");
    FileUtil::writeFile(path, QString::fromUtf8(Segment::encodeDocument(liveDocument(int(state.range(0))))));
    for (auto _ : state) {
        if (FileUtil::readJsonFile(path).size() != state.range(0)) state.SkipWithError("read failed");
    }
}
BENCHMARK(readTranscript)->Arg(20000)->Unit(benchmark::kMillisecond);

// A support folder whose project tree holds `projects` project folders of four files each, three
// a day, as file/yyyy/MM/dd/<project>; made once per size.
QString projectLibrary(int projects) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> libraries;
    auto& folder = libraries[projects];
    if (folder) return folder->path();
    folder = std::make_unique<QTemporaryDir>();
    const QDate first(2020, 1, 1);
    for (int i = 0; i < projects; ++i) {
        const QString project =
            QStringLiteral("%1/file/%2/p%3").arg(folder->path(), first.addDays(i / 3).toString("yyyy/MM/dd")).arg(i);
        QDir().mkpath(project);
        for (const char* name : {"/p.wav", "/p.opus", "/p_ast_original.json", "/p_ast_original.journal"})
            QFile(project + name).open(QIODevice::WriteOnly);
    }
    return folder->path();
}

// The sweep the start-up runs on a worker (nothing to remove, the usual case), beside a plain
// QDirIterator listing of the same tree: the anchor, what any walk of the library costs. The
// start-up itself only starts the worker.
void sweepLeftoverTemporaryFiles(benchmark::State& state) {
    const QString support = projectLibrary(int(state.range(0)));
    const QList<SweepRoot> roots = TemporaryFileSweep::ownFolders(support + "/config", support);
    int folders = 0;
    for (auto _ : state) folders = TemporaryFileSweep::sweep(roots, QDateTime::currentMSecsSinceEpoch()).foldersRead;
    state.counters["folders"] = folders;
}
BENCHMARK(sweepLeftoverTemporaryFiles)->Arg(5000)->Unit(benchmark::kMillisecond);

void anchorListProjectLibrary(benchmark::State& state) {
    const QString support = projectLibrary(int(state.range(0)));
    int entries = 0;
    for (auto _ : state) {
        entries = 0;
        QDirIterator it(support + "/file", QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++entries;
        }
    }
    state.counters["entries"] = entries;
}
BENCHMARK(anchorListProjectLibrary)->Arg(5000)->Unit(benchmark::kMillisecond);

// The recorder link writes the copy progress about 200 times a second. Runs that pace on the event
// loop for two seconds next to a 1 ms heartbeat and reports the slowest write and the longest
// gap between heartbeats.
void transferStateAt200PerSecond(benchmark::State& state) {
    Databases::use(100000);
    const int64_t projectId = DatabaseUtil::searchProjects("", true, 0, "updateTime", "all").value(0).id;
    double slowestWriteMs = 0, longestGapMs = 0, totalWriteMs = 0;
    int writes = 0, writesOver1Ms = 0;
    for (auto _ : state) {
        QTimer writer, heartbeat;
        writer.setTimerType(Qt::PreciseTimer);
        heartbeat.setTimerType(Qt::PreciseTimer);
        QElapsedTimer sinceBeat, call;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            call.start();
            DatabaseUtil::updateProjectAttributes(
                projectId,
                {.transferPercent = writes % 101, .transferProgress = 1, .transferSpeedBps = 64000 + writes});
            double ms = double(call.nsecsElapsed()) / 1e6;
            slowestWriteMs = std::max(slowestWriteMs, ms);
            writesOver1Ms += ms > 1.0;
            totalWriteMs += ms;
            ++writes;
        });
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, double(sinceBeat.nsecsElapsed()) / 1e6);
            sinceBeat.restart();
        });
        writer.start(5);
        heartbeat.start(1);
        sinceBeat.start();
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["writes"] = writes;
    state.counters["writes_over_1ms"] = writesOver1Ms;
    state.counters["mean_write_ms"] = writes ? totalWriteMs / writes : 0;
    state.counters["slowest_write_ms"] = slowestWriteMs;
    state.counters["longest_loop_gap_ms"] = longestGapMs;
}
BENCHMARK(transferStateAt200PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

// A store of its own in `dir`, which is also the support folder (projects in dir/file).
void openStoreIn(const QTemporaryDir& dir) {
    DatabaseUtil::closeForTest();
    QString prefError;
    if (!PreferenceStore::instance().open(dir.filePath("preferences.json"), &prefError))
        qFatal("%s", qPrintable(prefError));
    PrefUtil::setString("supportPath", dir.path());
    if (auto error = DatabaseUtil::initDatabase(dir.filePath("database"))) qFatal("%s", qPrintable(*error));
}

// A project as a recording that has just started has it: its row and its folder in `dir`.
ProjectInfo startedProject(const QTemporaryDir& dir, const QString& name) {
    ProjectInfo p;
    p.fileName = name;
    p.path = dir.filePath("file/" + p.fileName);
    p.scene = "transcribe";
    p.mode = "meeting";
    p.fileId = "00000000-0000-4000-8000-000000000000";
    QDir().mkpath(p.path);
    DatabaseUtil::insertProject(p);
    return p;
}

// The store's part of a whole save (the file rows of the audio the host wrote, the transcript
// document, the project's last update, the journals removed) with its last commit synced, as the
// recording screens save, next to the same save without that sync: the anchor. Alternating rounds
// on the disk that holds the temporary folder; medians.
void saveWithSyncedLastCommit(benchmark::State& state) {
    QTemporaryDir dir;
    openStoreIn(dir);
    const QList<Segment> transcript = liveDocument(40);
    int round = 0;
    auto save = [&](bool synced) {
        ProjectInfo p = startedProject(dir, QStringLiteral("p%1").arg(round));
        const QString wav = ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav");
        const QString opus = ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus");
        const QString journal = ProjectFileUtil::getJournalPath(p, "ast_original");
        for (const auto& [path, size] : {std::pair{wav, 44 + 96000}, {opus, 6000}, {journal, 4000}}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(size, '\x11'));
        }
        QElapsedTimer clock;
        clock.start();
        p.summary = "summary";
        p.duration = 3000;
        ProjectFileUtil::initWavAudioFile(p, 3000);
        ProjectFileUtil::initOpusAudioFile(p, 3000);
        ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", transcript);
        p.complete = true;
        if (synced) {
            // The commit flushed, then the journal removed and its folder flushed.
            DatabaseUtil::commitThenChangeFilesNow([&]() -> QList<FileChange> {
                DatabaseUtil::updateProject(p);
                return {FileChange::remove(journal)};
            });
        } else {
            DatabaseUtil::updateProject(p);
            QFile::remove(journal);
        }
        ++round;
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const PairedMedians ms = alternatingSaves(state, save);
    state.counters["synced_save_ms"] = ms.with;
    state.counters["anchor_unsynced_save_ms"] = ms.without;
    state.counters["sync_cost_ms"] = ms.with - ms.without;
    DatabaseUtil::closeForTest();
}
BENCHMARK(saveWithSyncedLastCommit)->Iterations(60)->Unit(benchmark::kMillisecond);

// A whole save's disk work from the host's stop on: the WAV and Opus writers closed, which flushes
// the last 30 s of audio (a recording's files as the host writes them, still in the page cache)
// and the header to the disk, then the store's part with its synced last commit. The anchor is the
// same save whose audio files were written the same way but closed without a flush, as the save
// was before. Alternating rounds on the disk that holds the temporary folder; medians.
void saveWithAudioSynced(benchmark::State& state) {
    QTemporaryDir dir;
    openStoreIn(dir);
    const QList<Segment> transcript = liveDocument(40);
    constexpr int kSeconds = 30;
    constexpr int kRate = 16000;
    std::vector<int16_t> quarter(kRate / 4);
    std::mt19937 rng(7);
    for (int16_t& sample : quarter) sample = int16_t(int(rng() % 20000) - 10000);
    const std::vector<uint8_t> packet(80, 0x5a);  // a 40 ms Opus packet of a 16 kbit/s stream
    int round = 0;
    auto save = [&](bool audioSynced) {
        ProjectInfo p = startedProject(dir, QStringLiteral("a%1").arg(round));
        const QString wavPath = ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav");
        const QString opusPath = ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus");
        const QString journal = ProjectFileUtil::getJournalPath(p, "ast_original");
        QFile(journal).open(QIODevice::WriteOnly);
        // The audio as the recording writes it: samples every 250 ms, a record every 40 ms.
        const std::vector<uint8_t> record = host::OpusUtil::makeRecord(packet);
        // 25 records a second: six in three quarters, seven in the fourth.
        auto recordsIn = [](int quarterIndex) { return quarterIndex % 4 == 3 ? 7 : 6; };
        QElapsedTimer clock;
        if (audioSynced) {
            host::WavUtil wav(wavPath.toStdString(), kRate, 1, 16);
            std::unique_ptr<host::OpusUtil> opus = host::OpusUtil::create(kRate, 1);
            opus->openWithPath(opusPath.toStdString());
            for (int q = 0; q < kSeconds * 4; ++q) {
                wav.writeSamples(quarter);
                for (int r = 0; r < recordsIn(q); ++r) opus->writeFrame(record);
            }
            clock.start();
            wav.close();
            opus->reset();
        } else {
            // The same writes, and the files closed as they were before: without a flush.
            const int wavFd = ::open(QFile::encodeName(wavPath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const int opusFd = ::open(QFile::encodeName(opusPath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            uint8_t header[host::WavUtil::kHeaderSize];
            host::WavUtil::makeHeader(header, kRate, 1, 16, 0);
            bool ok = ::write(wavFd, header, sizeof header) == sizeof header;
            uint32_t data = 0;
            for (int q = 0; q < kSeconds * 4; ++q) {
                const size_t bytes = quarter.size() * sizeof(int16_t);
                ok = ok && ::write(wavFd, quarter.data(), bytes) == ssize_t(bytes);
                data += uint32_t(bytes);
                host::WavUtil::makeHeader(header, kRate, 1, 16, data);
                ok = ok && ::pwrite(wavFd, header, sizeof header, 0) == sizeof header;
                for (int r = 0; r < recordsIn(q); ++r)
                    ok = ok && ::write(opusFd, record.data(), record.size()) == ssize_t(record.size());
            }
            if (!ok) qFatal("the anchor's audio could not be written");
            clock.start();
            ::close(wavFd);
            ::close(opusFd);
        }
        p.summary = "summary";
        p.duration = kSeconds * 1000;
        ProjectFileUtil::initWavAudioFile(p, p.duration);
        ProjectFileUtil::initOpusAudioFile(p, p.duration);
        ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", transcript);
        p.complete = true;
        DatabaseUtil::commitThenChangeFilesNow([&]() -> QList<FileChange> {
            DatabaseUtil::updateProject(p);
            return {FileChange::remove(journal)};
        });
        ++round;
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const PairedMedians ms = alternatingSaves(state, save);
    state.counters["audio_synced_save_ms"] = ms.with;
    state.counters["anchor_audio_unsynced_save_ms"] = ms.without;
    state.counters["audio_sync_cost_ms"] = ms.with - ms.without;
    DatabaseUtil::closeForTest();
}
BENCHMARK(saveWithAudioSynced)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DatabaseUtil::closeForTest();
    return 0;
}
