// Power cuts at every point of the edits that move, remove or make a project's files: a rename, a
// delete, a new recording and the stop that saves a recording. The program runs itself as the
// edit's process (PowerCutChild), on a data folder on an ext4 image (cut_disk.h), and is killed
// before its k-th flush, rename or removal of a file of the data folder, for every k, and after
// the last; the image is copied at once, and a start on the copy (the recorded file changes
// carried out, interrupted recordings recovered) must find rows and files that agree, and no
// recording lost. A control case shows that the method loses what was written without a flush.
#include <signal.h>
#include <unistd.h>

#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <iostream>
#include <map>

#include "cut_disk.h"
#include "disk_call_log.h"
#include "native_audio_factory.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "recording_fixture.h"
#include "store_fixture.h"
#include "temp_home.h"
#include "utils/database_store.h"
#include "utils/project_recovery.h"

using app::DatabaseUtil;
using app::FileInfo;
using app::ProjectInfo;
using live_test::kBytesPerSecond;
using testing_support::DiskCall;
using testing_support::waitUntil;

namespace {

constexpr const char* kSupportVariable = "TALLIVOX_CUT_SUPPORT";
constexpr const char* kEditVariable = "TALLIVOX_CUT_EDIT";
constexpr const char* kCutVariable = "TALLIVOX_CUT_AT";
constexpr const char* kDataHomeVariable = "TALLIVOX_CUT_DATA_HOME";
constexpr const char* kRenamedName = "Renamed";

// ---- the edit's process ----

const char* kindName(DiskCall::Kind kind) {
    switch (kind) {
    case DiskCall::DataSync: return "fdatasync";
    case DiskCall::Sync: return "fsync";
    case DiskCall::Rename: return "rename";
    case DiskCall::Unlink: return "unlink";
    default: return "other";
    }
}

// Counts the flushes, renames and removals of the data folder's files once the edit begins, and
// ends the process before the one at `cutAt` (-1: never). Each is told on the standard output.
class CutPoint {
public:
    CutPoint(QString folder, int cutAt) : folder_(std::move(folder)), cutAt_(cutAt) {}
    void begin() { counting_ = true; }
    void onCall(const DiskCall& call) {
        if (!counting_ || call.kind == DiskCall::Write) return;
        if (!call.path.startsWith(folder_)) return;
        const int index = count_++;
        tell(QStringLiteral("call %1 %2 %3\n").arg(index).arg(kindName(call.kind)).arg(call.path));
        if (index == cutAt_) cut();
    }
    // After the edit: the end of the process without a close, as a cut.
    [[noreturn]] void end() {
        tell(QStringLiteral("done %1\n").arg(count_.load()));
        cut();
    }

private:
    static void tell(const QString& line) {
        const QByteArray bytes = line.toUtf8();
        [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size()));
    }
    [[noreturn]] static void cut() {
        ::kill(::getpid(), SIGKILL);
        ::pause();
        std::abort();
    }
    QString folder_;
    int cutAt_;
    std::atomic<bool> counting_{false};
    std::atomic<int> count_{0};
};

// What the edit's process is given: its data folder and edit, and the cut, which the disk-call
// log's hook counts towards.
struct ChildEdit {
    QString support = qEnvironmentVariable(kSupportVariable);
    QString edit = qEnvironmentVariable(kEditVariable);
    CutPoint cut{support, qEnvironmentVariableIntValue(kCutVariable)};
    testing_support::DiskCallLog log{[this](const DiskCall& call) { cut.onCall(call); }};
};

// The store of the edit's process, on the data folder it is given.
void openChildStore(const QString& support) {
    app::DatabaseUtil::closeForTest();
    ASSERT_TRUE(app::PrefUtil::setString("supportPath", support));
    ASSERT_FALSE(app::DatabaseUtil::initDatabase());
    ASSERT_TRUE(waitUntil([] { return DatabaseUtil::whenReady().isFinished(); }, 30000));
}

// Leaves the write-ahead log begun anew over a longer file, so that the next commits overwrite
// frames of the file instead of growing it: a flush of the log then commits nothing else of the
// file system, as it does once the program has run a while.
void beginTheLogAnewOverALongerFile(int64_t projectId) {
    app::WalCheckpointer& checkpointer = *app::database_store::store().checkpointer;
    const int before = checkpointer.restarts();
    checkpointer.setRestartFramesForTest(1, 1);
    for (int i = 0; i < 20; ++i) DatabaseUtil::updateProjectAttributes(projectId, {0, 0, 0});
    EXPECT_TRUE(waitUntil([&] { return checkpointer.restarts() > before; }, 30000));
    checkpointer.setRestartFramesForTest(app::WalCheckpointer::kRestartFrames,
                                         app::WalCheckpointer::kForcedRestartFrames);
}

// The checkpointer's round after the edit belongs to the edit too.
void waitForACheckpoint() {
    app::WalCheckpointer& checkpointer = *app::database_store::store().checkpointer;
    const int before = checkpointer.checkpoints();
    waitUntil([&] { return checkpointer.checkpoints() > before; }, 10000);
}

class PowerCutChild : public store_test::StoreTest {};

TEST_F(PowerCutChild, DISABLED_StoreEdit) {
    ChildEdit child;
    const QString &support = child.support, &edit = child.edit;
    CutPoint& cut = child.cut;
    ASSERT_FALSE(support.isEmpty());
    openChildStore(support);
    const QList<ProjectInfo> projects = DatabaseUtil::searchProjects({}, true, 0, "updateTime", "all");
    ASSERT_EQ(projects.size(), edit == "control" ? 0 : 1);
    cut.begin();
    if (edit == "rename") {
        ASSERT_TRUE(store_test::awaited(DatabaseUtil::renameFileName(projects[0], kRenamedName)));
    } else if (edit == "delete") {
        ASSERT_TRUE(store_test::awaited(DatabaseUtil::deleteProject(projects[0].id)));
    } else if (edit == "control") {
        // One file written and flushed (its folder too), then one only written.
        const QByteArray bytes(64 * 1024, 'x');
        for (const char* name : {"synced.bin", "unsynced.bin"}) {
            QFile f(QDir(support).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush());
            if (QByteArray(name) == "synced.bin") {
                ASSERT_EQ(::fdatasync(f.handle()), 0);
                ASSERT_TRUE(app::FileUtil::syncFolder(support));
            }
        }
    } else {
        FAIL() << "no such edit: " << edit.toStdString();
    }
    if (edit != "control") waitForACheckpoint();
    cut.end();
}

class PowerCutRecordingChild : public live_test::RecordingTest {
protected:
    static void SetUpTestSuite() { setUpInAChildProcess(kDataHomeVariable); }
};

TEST_F(PowerCutRecordingChild, DISABLED_RecordingEdit) {
    ChildEdit child;
    const QString& edit = child.edit;
    CutPoint& cut = child.cut;
    ASSERT_FALSE(child.support.isEmpty());
    openChildStore(child.support);
    if (edit == "record") {
        // From the tap on a card: the project, its folder, the recording's first second.
        cut.begin();
        auto logic = open<app::RecordTranscribeLogic>("/recordTranscribe", false);
        ASSERT_TRUE(logic && start(*logic));
        ASSERT_TRUE(record(*logic, 1.0));
    } else if (edit == "stop") {
        // A recording with live recognition whose journal holds a sentence, then its stop.
        auto logic = open<app::RecordTranscribeLogic>("/recordTranscribe", true);
        ASSERT_TRUE(logic && start(*logic));
        ASSERT_TRUE(waitUntil(
            [&] {
                const QList<app::Segment>& saved = logic->state()->savedSegments;
                return std::any_of(saved.begin(), saved.end(),
                                   [](const app::Segment& s) { return s.attributes.isFinal; });
            },
            30000));
        ASSERT_TRUE(record(*logic, 0.5));
        beginTheLogAnewOverALongerFile(project.id);
        cut.begin();
        ASSERT_TRUE(finished(logic->onEndClick()));
        logic.reset();
        ASSERT_TRUE(waitUntil([] { return router()->current() == "/home"; }, 30000));
        // The journals' removal follows the save's commit on the store's worker.
        store_test::awaited(DatabaseUtil::flushCommits());
    } else {
        FAIL() << "no such edit: " << edit.toStdString();
    }
    waitForACheckpoint();
    cut.end();
}

// ---- the test ----

struct Call {
    QString kind, path;
};

// One edit run to a cut: the calls it told, and whether it got to its end.
struct ChildRun {
    QList<Call> calls;
    bool done = false;
    int exitSignal = 0;
};

struct Found {
    int projects = 0;
    bool agree = true;  // every row's folder and files exist, and no folder with audio lacks a row
    QStringList disagreements;
    QString description;  // for the table
};

class PowerCut : public store_test::StoreTest {
protected:
    static void SetUpTestSuite() {
        if (const std::optional<QString> why = power_cut::cutDisksUnavailable()) unavailable = new QString(*why);
    }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }
    void SetUp() override {
        if (unavailable) GTEST_SKIP() << unavailable->toStdString();
        StoreTest::SetUp();
        app::DatabaseUtil::closeForTest();
        root_ = QFileInfo(temp_.path()).canonicalFilePath();
    }
    void TearDown() override {
        disk_.unmount();
        StoreTest::TearDown();
    }
    static void startSound() {
        if (sound) return;
        sound = new testing_support::PulseServer;
        QString error;
        ASSERT_TRUE(sound->start(&error)) << error.toStdString();
    }

    QString path(const QString& name) const { return root_ + "/" + name; }
    QString mounted() const { return path("m"); }
    QString support() const { return mounted() + "/support"; }

    // A fresh image with the data folder and its database, made by `fill` with the store open.
    void makeBaseline(const std::function<void()>& fill) {
        QString why;
        ASSERT_TRUE(power_cut::CutDisk::make(path("baseline.img"), 96, &why)) << why.toStdString();
        ASSERT_TRUE(disk_.mount(path("baseline.img"), mounted(), &why)) << why.toStdString();
        ASSERT_TRUE(app::FileUtil::initCreateDir(support()));
        openStore();
        if (fill) fill();
        app::DatabaseUtil::closeForTest();
        disk_.unmount();
    }
    void openStore() {
        ASSERT_TRUE(app::PrefUtil::setString("supportPath", support()));
        ASSERT_FALSE(app::DatabaseUtil::initDatabase());
    }

    // Runs the edit on a copy of the baseline, cut before call `cutAt` (-1: at its end), and
    // leaves the image as the cut left it in cut.img.
    ChildRun runCut(const char* test, const QString& edit, int cutAt) {
        ChildRun run;
        QString why;
        EXPECT_TRUE(power_cut::copyImage(path("baseline.img"), path("work.img"), &why)) << why.toStdString();
        EXPECT_TRUE(disk_.mount(path("work.img"), mounted(), &why)) << why.toStdString();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kSupportVariable, support());
        env.insert(kEditVariable, edit);
        env.insert(kCutVariable, QString::number(cutAt));
        env.insert(kDataHomeVariable, qEnvironmentVariable("XDG_DATA_HOME"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=%1").arg(test)});
        EXPECT_TRUE(child.waitForStarted(30000));
        EXPECT_TRUE(child.waitForFinished(180000)) << "the edit's process did not end";
        // At once: what reached the disk, nothing after.
        EXPECT_TRUE(power_cut::copyImage(path("work.img"), path("cut.img"), &why)) << why.toStdString();
        // The same cut after a flush of something else on the file system (a log, another
        // program, the journal's own timer), which commits the journal: every rename and removal
        // made so far reaches the disk, without the contents written since the last flushes.
        {
            QFile elsewhere(mounted() + "/elsewhere");
            EXPECT_TRUE(elsewhere.open(QIODevice::WriteOnly) && elsewhere.write("x") == 1 && elsewhere.flush());
            EXPECT_EQ(::fsync(elsewhere.handle()), 0);
        }
        EXPECT_TRUE(power_cut::copyImage(path("work.img"), path("cut-journal.img"), &why)) << why.toStdString();
        disk_.unmount();
        if (child.exitStatus() == QProcess::CrashExit) run.exitSignal = SIGKILL;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.value(0) == "call" && words.size() >= 4)
                run.calls << Call{QString::fromUtf8(words[2]), QString::fromUtf8(words.mid(3).join(' '))};
            else if (words.value(0) == "done")
                run.done = true;
        }
        return run;
    }

    // The next start on what the cut left: the recorded file changes carried out, interrupted
    // recordings recovered; then `look` reads the store and the files.
    void startOnTheCut(const std::function<void()>& look, const char* image = "cut.img") {
        QString why;
        ASSERT_TRUE(disk_.mount(path(image), mounted(), &why)) << why.toStdString();
        openStore();
        store_test::awaited(DatabaseUtil::whenReady().then([] { return true; }));
        store_test::awaited(DatabaseUtil::finishPendingFileChanges());
        store_test::awaited(app::ProjectRecovery::recoverInterruptedProjectsInBackground());
        look();
        app::DatabaseUtil::closeForTest();
        disk_.unmount();
    }

    // Rows and files agree: each project's folder and each file row's file exist, and every folder
    // of the project tree that holds audio is a project's folder.
    Found lookAtTheStore() {
        Found found;
        QStringList folders;
        const QList<ProjectInfo> projects = DatabaseUtil::searchProjects({}, true, 0, "updateTime", "all");
        found.projects = int(projects.size());
        for (const ProjectInfo& p : projects) {
            folders << p.path;
            if (!QFileInfo(p.path).isDir()) found.disagreements << "no folder " + p.path;
            for (const FileInfo& row : DatabaseUtil::findByProjectInfoId(p.id))
                if (!QFileInfo(row.filePath).isFile()) found.disagreements << "no file " + row.filePath;
        }
        QDirIterator audio(support() + "/file", {"*.wav", "*.opus"}, QDir::Files, QDirIterator::Subdirectories);
        while (audio.hasNext()) {
            const QString file = audio.next();
            if (!folders.contains(QFileInfo(file).path())) found.disagreements << "audio without a row: " + file;
        }
        if (!recordedChanges().isEmpty()) found.disagreements << "file changes left recorded";
        found.agree = found.disagreements.isEmpty();
        return found;
    }
    static QList<app::PendingFileChanges::Recorded> recordedChanges() {
        return app::PendingFileChanges::all(app::database_store::store().db);
    }

    // Every cut point of the edit, and one at its end, each as the copy was taken and after a
    // journal commit: `check` starts on each (startOnTheCut) and looks at what the start found.
    void cutEverywhere(
        const char* test, const QString& edit,
        const std::function<void(const char* image, int cutAt, const ChildRun& run, const QList<Call>& all)>& check) {
        const ChildRun whole = runCut(test, edit, -1);
        ASSERT_TRUE(whole.done) << "the edit did not finish without a cut";
        ASSERT_FALSE(whole.calls.isEmpty());
        std::cout << "[ cut ] " << edit.toStdString() << ": " << whole.calls.size() << " calls\n";
        for (int k = 0; k < whole.calls.size(); ++k)
            std::cout << "[ cut ]   " << k << " " << whole.calls[k].kind.toStdString() << " "
                      << whole.calls[k].path.mid(support().size()).toStdString() << "\n";
        for (int k = 0; k <= whole.calls.size(); ++k) {
            const bool atEnd = k == whole.calls.size();
            SCOPED_TRACE(atEnd ? std::string("after the edit")
                               : QStringLiteral("before %1 %2 %3")
                                     .arg(k)
                                     .arg(whole.calls[k].kind, whole.calls[k].path.mid(support().size()))
                                     .toStdString());
            const ChildRun run = runCut(test, edit, atEnd ? -1 : k);
            if (!atEnd) EXPECT_FALSE(run.done) << "the cut did not come";
            for (const char* image : {"cut.img", "cut-journal.img"}) {
                SCOPED_TRACE(image);
                check(image, k, run, whole.calls);
                if (HasFatalFailure()) return;
            }
        }
    }

    static QString* unavailable;
    static testing_support::PulseServer* sound;
    power_cut::CutDisk disk_;
    QString root_;
};

QString* PowerCut::unavailable = nullptr;
testing_support::PulseServer* PowerCut::sound = nullptr;

// The size of a file, or -1 when it is not there.
qint64 sizeOf(const QString& path) { return QFileInfo(path).isFile() ? QFileInfo(path).size() : -1; }

TEST_F(PowerCut, TheMethodLosesWhatWasNotFlushedAndKeepsWhatWas) {
    makeBaseline({});
    const ChildRun run = runCut("PowerCutChild.DISABLED_StoreEdit", "control", -1);
    ASSERT_TRUE(run.done);
    startOnTheCut([&] {
        const qint64 synced = sizeOf(support() + "/synced.bin"), unsynced = sizeOf(support() + "/unsynced.bin");
        std::cout << "[ cut ] control: flushed file " << synced << " bytes, unflushed file " << unsynced
                  << " bytes of 65536\n";
        EXPECT_EQ(synced, 64 * 1024);
        EXPECT_LT(unsynced, 64 * 1024) << "a write that was never flushed reached the copy";
    });
}

// A saved recording: WAV (2 s), Opus and transcript with their rows.
constexpr qsizetype kSavedWavBytes = 44 + 2 * kBytesPerSecond;
void savedRecording() {
    ProjectInfo p = store_test::recordedProject({}, kSavedWavBytes);
    p.complete = true;
    DatabaseUtil::updateProject(p);
}

TEST_F(PowerCut, ARenameLeavesTheOldOrTheNewNameWithEveryFile) {
    makeBaseline(savedRecording);
    int renamed = 0, kept = 0;
    cutEverywhere(
        "PowerCutChild.DISABLED_StoreEdit", "rename", [&](const char* image, int, const ChildRun&, const QList<Call>&) {
            startOnTheCut(
                [&] {
                    const Found found = lookAtTheStore();
                    EXPECT_EQ(found.projects, 1);
                    EXPECT_TRUE(found.agree) << found.disagreements.join("; ").toStdString();
                    const ProjectInfo p = DatabaseUtil::searchProjects({}, true, 0, "updateTime", "all").value(0);
                    const bool isRenamed = p.fileName == kRenamedName;
                    EXPECT_EQ(isRenamed, QFileInfo(p.path).fileName() == kRenamedName) << p.path.toStdString();
                    EXPECT_EQ(DatabaseUtil::findByProjectInfoId(p.id).size(), 3);
                    EXPECT_EQ(sizeOf(app::ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav")), kSavedWavBytes);
                    (isRenamed ? renamed : kept)++;
                },
                image);
        });
    std::cout << "[ cut ] rename: " << kept << " starts found the old name, " << renamed << " the new one\n";
    EXPECT_GT(renamed, 0);
    EXPECT_GT(kept, 0);
}

TEST_F(PowerCut, ADeleteLeavesTheProjectWholeOrGoneWithItsFolder) {
    makeBaseline(savedRecording);
    QString folder;
    int gone = 0, whole = 0;
    cutEverywhere("PowerCutChild.DISABLED_StoreEdit", "delete",
                  [&](const char* image, int, const ChildRun&, const QList<Call>&) {
                      startOnTheCut(
                          [&] {
                              const Found found = lookAtTheStore();
                              EXPECT_TRUE(found.agree) << found.disagreements.join("; ").toStdString();
                              QDirIterator folders(support() + "/file", QDir::Dirs | QDir::NoDotAndDotDot,
                                                   QDirIterator::Subdirectories);
                              int projectFolders = 0;
                              while (folders.hasNext())
                                  if (folders.next().count('/') - support().count('/') == 5)
                                      ++projectFolders;  // file/yyyy/MM/dd/name
                              EXPECT_EQ(projectFolders, found.projects)
                                  << "a folder without its row, or a row without its folder";
                              (found.projects == 0 ? gone : whole)++;
                          },
                          image);
                  });
    std::cout << "[ cut ] delete: " << whole << " starts found the project whole, " << gone << " found it gone\n";
    EXPECT_GT(gone, 0);
    EXPECT_GT(whole, 0);
}

TEST_F(PowerCut, ANewRecordingsAudioIsNeverWithoutItsRow) {
    startSound();
    makeBaseline({});
    int withRow = 0, without = 0;
    cutEverywhere("PowerCutRecordingChild.DISABLED_RecordingEdit", "record",
                  [&](const char* image, int, const ChildRun&, const QList<Call>&) {
                      startOnTheCut(
                          [&] {
                              const Found found = lookAtTheStore();
                              EXPECT_TRUE(found.agree) << found.disagreements.join("; ").toStdString();
                              EXPECT_LE(found.projects, 1);
                              (found.projects ? withRow : without)++;
                          },
                          image);
                  });
    std::cout << "[ cut ] new recording: " << withRow << " starts found its row, " << without << " found none\n";
    EXPECT_GT(withRow, 0);
}

TEST_F(PowerCut, AStopLeavesTheRecordingSavedOrForTheStartToFinish) {
    startSound();
    makeBaseline({});
    int complete = 0;
    cutEverywhere(
        "PowerCutRecordingChild.DISABLED_RecordingEdit", "stop",
        [&](const char* image, int cutAt, const ChildRun&, const QList<Call>& all) {
            // Once a document is put in place the host had flushed the audio: all of it must survive.
            bool audioOnDisk = false;
            for (int i = 0; i < cutAt && i < all.size(); ++i)
                if (all[i].kind == "rename" && all[i].path.contains(".saving-")) audioOnDisk = true;
            startOnTheCut(
                [&] {
                    const Found found = lookAtTheStore();
                    EXPECT_TRUE(found.agree) << found.disagreements.join("; ").toStdString();
                    ASSERT_EQ(found.projects, 1);
                    const ProjectInfo p = DatabaseUtil::searchProjects({}, true, 0, "updateTime", "all").value(0);
                    if (!audioOnDisk) return;
                    EXPECT_TRUE(p.complete);
                    const qint64 wav = sizeOf(app::ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
                    EXPECT_GE(wav, 44 + kBytesPerSecond) << "the recording's audio";
                    EXPECT_EQ(DatabaseUtil::findByProjectInfoId(p.id).size(), 3);
                    const QList<app::Segment> transcript =
                        app::FileUtil::readJsonFile(app::ProjectFileUtil::getJsonAbsolutePath(p, "ast_original"));
                    EXPECT_FALSE(transcript.isEmpty()) << "the transcript";
                    complete += p.complete ? 1 : 0;
                },
                image);
        });
    EXPECT_GT(complete, 0);
}

}  // namespace
