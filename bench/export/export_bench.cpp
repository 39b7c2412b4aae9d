// Goal: exporting projects (audio and document) runs at no less than 80% of a plain file copy of
// the same audio files to the same disk, measured in the same run (printed as export_over_plain).
// Both leave the files on the disk when they end: QFile::copy flushes each file's data
// (fdatasync) as the export does, and the anchor then flushes the folders it made and filled, as
// the export flushes its project folders and the chosen folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "models/struct/segment.h"
#include "preferences/pref.h"
#include "utils/database_util.h"
#include "utils/download_util.h"
#include "utils/file_util.h"

namespace {

QTemporaryDir* g_dir = nullptr;

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class FixedPicker : public app::FolderPicker {
public:
    QString folder;
    QFuture<std::optional<QString>> pickFolder(const std::optional<QString>&) override {
        return QtFuture::makeReadyFuture(std::optional<QString>(folder));
    }
};

// Four projects of 64 MB audio each (as a 34-minute recording) with a short transcript.
QList<app::ProjectInfo> makeProjects(QStringList* audioFiles) {
    QList<app::ProjectInfo> projects;
    const QByteArray block(1 << 20, '\x5a');
    for (int i = 0; i < 4; ++i) {
        app::ProjectInfo p;
        p.fileName = QStringLiteral("bench %1").arg(i);
        app::DatabaseUtil::insertProject(p);
        const QString dir = g_dir->filePath(QStringLiteral("library/p%1").arg(p.id));
        QDir().mkpath(dir);
        QFile wav(dir + "/audio_mono.wav");
        wav.open(QIODevice::WriteOnly);
        for (int m = 0; m < 64; ++m) wav.write(block);
        wav.close();
        app::FileInfo audio;
        audio.projectInfoId = p.id;
        audio.fileType = "audio";
        audio.audioType = "mono_wav";
        audio.filePath = wav.fileName();
        app::DatabaseUtil::insertFileInfo(p, audio);
        QFile json(dir + "/orig.json");
        json.open(QIODevice::WriteOnly);
        json.write(app::Segment::encodeDocument({app::Segment{QStringLiteral("一段转写文字。\n"), {}}}));
        json.close();
        app::FileInfo text;
        text.projectInfoId = p.id;
        text.fileType = "json";
        text.jsonType = "ast_original";
        text.filePath = json.fileName();
        app::DatabaseUtil::insertFileInfo(p, text);
        projects << p;
        *audioFiles << wav.fileName();
    }
    return projects;
}

void ExportAgainstPlainCopy(benchmark::State& state) {
    QStringList audioFiles;
    const QList<app::ProjectInfo> projects = makeProjects(&audioFiles);
    auto picker = std::make_shared<FixedPicker>();
    app::DownloadUtil::setFolderPicker(picker);
    double exportSeconds = 0, plainSeconds = 0;
    int64_t bytes = 0;
    int round = 0;
    // The anchor: QFile::copy of the same audio files into a folder per project in a fresh
    // folder, then those folders flushed.
    auto plainCopy = [&](const QString& plain) {
        QDir().mkpath(plain);
        QElapsedTimer timer;
        timer.start();
        for (const QString& f : audioFiles) {
            const QString folder = plain + "/" + QFileInfo(f).dir().dirName();
            QDir().mkpath(folder);
            QFile::copy(f, folder + "/" + QFileInfo(f).fileName());
            syncFolder(folder);
        }
        syncFolder(plain);
        plainSeconds += timer.nsecsElapsed() / 1e9;
    };
    auto exportAll = [&](const QString& folder) {
        picker->folder = folder;
        QDir().mkpath(folder);
        QElapsedTimer timer;
        timer.start();
        QFuture<app::ExportOutcome> run = app::DownloadUtil::run(projects, "download_all");
        while (!run.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        exportSeconds += timer.nsecsElapsed() / 1e9;
        return run.result().succeeded;
    };
    for (auto _ : state) {
        ++round;
        const QString plain = g_dir->filePath(QStringLiteral("plain%1").arg(round));
        const QString exported = g_dir->filePath(QStringLiteral("export%1").arg(round));
        // The two take turns at going first: the second waits for the disk to take the first's
        // flushed data.
        bool ok = true;
        if (round % 2) {
            plainCopy(plain);
            ok = exportAll(exported);
        } else {
            ok = exportAll(exported);
            plainCopy(plain);
        }
        if (!ok) return state.SkipWithError("export failed");
        for (const QString& f : audioFiles) bytes += QFileInfo(f).size();
        QDir(plain).removeRecursively();
        QDir(exported).removeRecursively();
    }
    state.counters["export_MBps"] = bytes / exportSeconds / 1e6;
    state.counters["plain_copy_MBps"] = bytes / plainSeconds / 1e6;
    state.counters["export_over_plain"] = plainSeconds / exportSeconds;
}
BENCHMARK(ExportAgainstPlainCopy)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    app::PrefUtil::initPref(dir.filePath("preferences.json"));
    app::PrefUtil::setString("supportPath", dir.filePath("support"));
    app::FileUtil::initCreateDir(dir.filePath("support"));
    app::DatabaseUtil::initDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    app::DatabaseUtil::closeForTest();
    return 0;
}
