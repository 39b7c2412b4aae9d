// Edits that move or remove files: the commit that names the files' new state is on the disk
// before any of them moves or goes, with the record of those changes in it, and a start carries
// out what a cut left recorded, so that rows and files agree whenever the cut came. A change that
// fails at run time is undone, rows and files both.
#include <QFile>
#include <thread>

#include "disk_call_log.h"
#include "store_fixture.h"
#include "utils/database_store.h"
#include "utils/project_file_util.h"

using namespace app;
using store_test::awaited;
using store_test::StoreTest;
using store_test::writeBytes;
using testing_support::DiskCall;

namespace {

QString canonical(const QString& path) {
    const QFileInfo info(path);
    return QFileInfo(info.path()).canonicalFilePath() + "/" + info.fileName();
}

class FileChangeTest : public StoreTest {
protected:
    // A saved recording: WAV, Opus and transcript, each with its row, and a journal beside them.
    ProjectInfo recording() {
        ProjectInfo p = store_test::recordedProject();
        writeBytes(ProjectFileUtil::getJournalPath(p, "ast_original"), 10);
        return p;
    }
    static int recordedChanges() { return int(PendingFileChanges::all(database_store::store().db).size()); }
    // Every row names a file or folder that exists, and every file in a project folder is named
    // by a row (or is the project's journal).
    void expectRowsAndFilesAgree(int64_t projectId) {
        const std::optional<ProjectInfo> p = DatabaseUtil::findProjectById(projectId);
        ASSERT_TRUE(p);
        EXPECT_TRUE(QFileInfo(p->path).isDir()) << p->path.toStdString();
        QStringList named;
        for (const FileInfo& row : DatabaseUtil::findByProjectInfoId(projectId)) {
            EXPECT_TRUE(QFileInfo(row.filePath).isFile()) << row.filePath.toStdString();
            EXPECT_EQ(QFileInfo(row.filePath).path(), p->path);
            named << row.fileName;
        }
        for (const QString& entry : QDir(p->path).entryList(QDir::Files | QDir::NoDotAndDotDot))
            EXPECT_TRUE(named.contains(entry) || entry.endsWith(".journal")) << entry.toStdString();
    }
};

TEST_F(FileChangeTest, FilesChangeOnlyOnceTheCommitThatNamesThemIsOnTheDisk) {
    const std::thread::id eventLoop = std::this_thread::get_id();
    const QString wal = QFileInfo(databaseFile()).canonicalFilePath() + "-wal";
    struct Case {
        const char* name;
        // The edit; the paths it moves or removes, as they are before it.
        std::function<QStringList(const ProjectInfo&)> edit;
    };
    const Case cases[] = {
        {"delete",
         [](const ProjectInfo& p) {
             EXPECT_TRUE(awaited(DatabaseUtil::deleteProject(p.id)));
             return QStringList{p.path};
         }},
        {"rename",
         [](const ProjectInfo& p) {
             EXPECT_TRUE(awaited(DatabaseUtil::renameFileName(p, "Weekly sync")));
             return QStringList{p.path, QFileInfo(p.path).path() + "/Weekly_sync/" + p.fileName + ".wav"};
         }},
        {"complete, then the journal goes",
         [](ProjectInfo p) {
             const QString journal = ProjectFileUtil::getJournalPath(p, "ast_original");
             CommittedEdit edit = DatabaseUtil::commitThenChangeFiles([&]() -> QList<FileChange> {
                 p.complete = true;
                 DatabaseUtil::updateProject(p);
                 return {FileChange::remove(journal)};
             });
             EXPECT_TRUE(awaited(edit.done).succeeded());
             EXPECT_TRUE(awaited(edit.durable) == std::nullopt);
             EXPECT_TRUE(DatabaseUtil::findProjectById(p.id)->complete);
             return QStringList{journal};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectInfo p = recording();
        std::vector<DiskCall> calls;
        QStringList changed;
        {
            testing_support::DiskCallLog log;
            changed = c.edit(p);
            calls = log.calls();
        }
        for (const QString& path : changed) {
            SCOPED_TRACE(path.toStdString());
            EXPECT_FALSE(FileUtil::pathExists(path));
            // The first move or removal of (or inside) the path, and where it ran.
            size_t at = calls.size();
            for (size_t i = 0; i < calls.size() && at == calls.size(); ++i)
                if ((calls[i].kind == DiskCall::Rename || calls[i].kind == DiskCall::Unlink) &&
                    (calls[i].path == canonical(path) || calls[i].path.startsWith(canonical(path) + "/")))
                    at = i;
            ASSERT_LT(at, calls.size()) << "no call changed it";
            EXPECT_NE(calls[at].thread, eventLoop);
            EXPECT_TRUE(testing_support::flushedBefore(calls, wal, at)) << "the commit is not on the disk first";
            // Then its folder is flushed, so that the change too outlives a cut.
            const QString folder = canonical(FileUtil::folderOf(path));
            size_t flushed = at;
            while (flushed < calls.size() && !(calls[flushed].kind == DiskCall::Sync && calls[flushed].path == folder))
                ++flushed;
            EXPECT_LT(flushed, calls.size()) << "its folder is not flushed";
        }
        for (const DiskCall& call : calls)
            if (call.kind == DiskCall::DataSync || call.kind == DiskCall::Sync)
                EXPECT_NE(call.thread, eventLoop) << call.path.toStdString();
        EXPECT_EQ(recordedChanges(), 0) << "the changes made are forgotten";
    }
}

TEST_F(FileChangeTest, AStartCarriesOutWhatACutLeftRecorded) {
    // Each case makes the edit, then puts the files back where they were at the cut and records
    // the changes again, as the commit left them; or records a change that must be left alone.
    struct Case {
        const char* name;
        std::function<void(ProjectInfo&, QStringList& gone, QStringList& kept)> cut;
    };
    const Case cases[] = {
        {"rename, cut before any move",
         [](ProjectInfo& p, QStringList&, QStringList&) {
             const ProjectInfo before = p;
             const std::optional<ProjectInfo> renamed = awaited(DatabaseUtil::renameFileName(p, "Weekly sync"));
             ASSERT_TRUE(renamed);
             const QString wav = renamed->path + "/" + p.fileName + ".wav";
             ASSERT_TRUE(QDir().rename(renamed->path + "/Weekly_sync.wav", wav));
             ASSERT_TRUE(QDir().rename(renamed->path, before.path));
             PendingFileChanges::record(database_store::store().db,
                                        {FileChange::move(before.path, renamed->path),
                                         FileChange::move(wav, renamed->path + "/Weekly_sync.wav")});
         }},
        {"rename, cut between the folder and its files",
         [](ProjectInfo& p, QStringList&, QStringList&) {
             const std::optional<ProjectInfo> renamed = awaited(DatabaseUtil::renameFileName(p, "Monthly"));
             ASSERT_TRUE(renamed);
             const QString opus = renamed->path + "/" + p.fileName + ".opus";
             ASSERT_TRUE(QDir().rename(renamed->path + "/Monthly.opus", opus));
             PendingFileChanges::record(
                 database_store::store().db,
                 {FileChange::move(p.path, renamed->path), FileChange::move(opus, renamed->path + "/Monthly.opus")});
         }},
        {"delete, cut before the folder went",
         [](ProjectInfo& p, QStringList& gone, QStringList&) {
             ProjectInfo other = ProjectFileUtil::initProjectInfo("transcribe", "media", std::nullopt);
             const QString folder = other.path;
             awaited(DatabaseUtil::deleteProject(other.id));
             ASSERT_TRUE(QDir().mkpath(folder));
             writeBytes(folder + "/left.wav", 10);
             PendingFileChanges::record(database_store::store().db, {FileChange::remove(folder)});
             gone << folder;
             (void)p;
         }},
        {"save, cut before the journal went",
         [](ProjectInfo& p, QStringList& gone, QStringList&) {
             const QString journal = ProjectFileUtil::getJournalPath(p, "ast_original");
             PendingFileChanges::record(database_store::store().db, {FileChange::remove(journal)});
             gone << journal;
         }},
        {"a path a row names, or outside the project root, is left alone",
         [this](ProjectInfo& p, QStringList&, QStringList& kept) {
             const QString outside = temp_.filePath("outside.wav");
             writeBytes(outside, 10);
             const QString wav = ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav");
             PendingFileChanges::record(
                 database_store::store().db,
                 {FileChange::remove(p.path), FileChange::move(wav, wav + ".moved"), FileChange::remove(outside)});
             kept << p.path << wav << outside;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectInfo p = recording();
        QStringList gone, kept;
        c.cut(p, gone, kept);
        if (HasFatalFailure()) return;
        reopen();
        const FileChangesOutcome outcome = awaited(DatabaseUtil::finishPendingFileChanges());
        EXPECT_FALSE(outcome.flushFailure);
        expectRowsAndFilesAgree(p.id);
        for (const QString& path : gone) EXPECT_FALSE(FileUtil::pathExists(path)) << path.toStdString();
        for (const QString& path : kept) EXPECT_TRUE(FileUtil::pathExists(path)) << path.toStdString();
        EXPECT_EQ(recordedChanges(), 0);
    }
}

TEST_F(FileChangeTest, ARenameWhoseFileVanishesOnTheWayIsUndoneRowsAndFiles) {
    const ProjectInfo p = recording();
    const QString wav = ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav");
    std::optional<ProjectInfo> renamed = p;
    {
        // The WAV goes just before the folder moves: its own move then finds nothing.
        testing_support::DiskCallLog log([&](const DiskCall& call) {
            if (call.kind == DiskCall::Rename && QFileInfo(call.path).fileName() == p.fileName)
                ::unlink(qPrintable(wav));
        });
        renamed = awaited(DatabaseUtil::renameFileName(p, "Weekly sync"));
    }
    EXPECT_FALSE(renamed);
    const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
    EXPECT_EQ(stored.path, p.path);
    EXPECT_EQ(stored.fileName, p.fileName);
    EXPECT_TRUE(QFileInfo(ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus")).isFile());
    EXPECT_TRUE(QFileInfo(ProjectFileUtil::getJsonAbsolutePath(p, "ast_original")).isFile());
    EXPECT_FALSE(FileUtil::pathExists(QFileInfo(p.path).path() + "/Weekly_sync"));
    for (const FileInfo& row : DatabaseUtil::findByProjectInfoId(p.id))
        EXPECT_EQ(QFileInfo(row.filePath).path(), p.path) << row.filePath.toStdString();
    EXPECT_EQ(recordedChanges(), 0);
    // A start finds nothing left to do.
    reopen();
    EXPECT_TRUE(awaited(DatabaseUtil::finishPendingFileChanges()).changes.isEmpty());
    EXPECT_EQ(DatabaseUtil::findProjectById(p.id)->path, p.path);
}

}  // namespace
