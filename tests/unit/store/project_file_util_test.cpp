// Project folders, the file rows of a recording, and renaming a project with its files.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "store_fixture.h"
#include "utils/project_file_util.h"

using namespace app;
using store_test::StoreTest;
using store_test::writeBytes;

namespace {

QStringList folderEntries(const QString& path) {
    // QDir sorts entries by name by default, so the list comparisons below depend on that order.
    return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

class ProjectFileTest : public StoreTest {
protected:
    // A recording with its WAV (1,000 bytes), its Opus (400 bytes) and its live transcript.
    ProjectInfo recordedProject() { return store_test::recordedProject(segments_); }
    // Two final segments, the first carrying shorthand 0 to 900. The transcript written to disk
    // must read back equal to this list.
    const QList<Segment> segments_{
        {QString("第一句。"), Attribute({.isFinal = true, .shorthandStart = 0, .shorthandEnd = 900})},
        {QString("\n"), Attribute({.isFinal = true})}};
};

TEST_F(ProjectFileTest, FolderNamesFollowTimeModeAndSceneWithSuffixes) {
    const QDateTime at = store_test::shanghai(2025, 3, 1, 9, 5, 30);
    Clock::setOverride([at] { return at; });
    // The stored row must carry this user id; clearing UserInfo at the end gives "".
    UserInfo::instance().userId = "u1";
    const QString parent = fileRoot() + "/2025/03/01/";

    struct Case {
        QString scene, mode, name;
    };
    // Each name is the minute of "at" followed by a mode label and a scene label. "other" gives
    // the same mode label as "media", so any mode that is not "meeting" falls into that label in
    // these cases.
    const Case cases[] = {
        {"transcribe", "meeting", "2025_03_01_09_05_内录_会议模式_录音"},
        {"transcribe", "media", "2025_03_01_09_05_内录_音视频模式_录音"},
        {"translation", "meeting", "2025_03_01_09_05_内录_会议模式_同声转译"},
        {"translation", "other", "2025_03_01_09_05_内录_音视频模式_同声转译"},
    };
    for (const Case& c : cases) {
        ProjectInfo p = ProjectFileUtil::initProjectInfo(c.scene, c.mode, QString("zh"), QString("en"));
        EXPECT_EQ(p.fileName, c.name);
        EXPECT_EQ(p.path, parent + c.name);
        // initProjectInfo creates the folder, not only the path string.
        EXPECT_TRUE(QFileInfo(p.path).isDir());
    }
    // The same minute again: "_1", then "_2"; anything at the path counts, a plain file too.
    EXPECT_EQ(ProjectFileUtil::initProjectInfo("transcribe", "meeting", std::nullopt).fileName, cases[0].name + "_1");
    // A plain file at the "_2" path is enough to skip that suffix, so the next project gets "_3".
    writeBytes(parent + cases[0].name + "_2", 1);
    ProjectInfo third = ProjectFileUtil::initProjectInfo("transcribe", "meeting", std::nullopt);
    EXPECT_EQ(third.fileName, cases[0].name + "_3");

    auto stored = DatabaseUtil::findProjectById(third.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->userId, "u1");
    // fileId must be a lowercase UUID version 4: the third group starts with "4" and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(stored->fileId)
                    .hasMatch())
        << stored->fileId.toStdString();
    EXPECT_EQ(stored->createTime, Timestamp::fromDateTime(at));
    EXPECT_EQ(stored->lastOpenTime, Timestamp::fromDateTime(at));
    EXPECT_FALSE(stored->complete);
    // None of these calls passed a translation language, so the row stores none.
    EXPECT_EQ(stored->transLanguage, std::nullopt);

    UserInfo::instance().clear();
    EXPECT_EQ(ProjectFileUtil::initProjectInfo("transcribe", "meeting", std::nullopt).userId, "");
}

TEST_F(ProjectFileTest, AProjectStartedAtMidnightKeepsItsDayInOneFolder) {
    // The first reading is just before midnight; every later one is on the next day.
    auto readings = std::make_shared<int>(0);
    // The shared counter survives across calls of the lambda, so only the very first clock reading
    // falls on 1 March.
    Clock::setOverride([readings] {
        return (*readings)++ == 0 ? store_test::shanghai(2025, 3, 1, 23, 59, 59, 999)
                                  : store_test::shanghai(2025, 3, 2, 0, 0);
    });
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "meeting", std::nullopt);
    // The date folder and the minute in the name both come from 23:59 on 1 March. One reading
    // serves both, so they cannot disagree across midnight.
    EXPECT_EQ(p.path, fileRoot() + "/2025/03/01/2025_03_01_23_59_内录_会议模式_录音");
}

TEST_F(ProjectFileTest, RecordingFilesBecomeRowsAndOnlyTheWavCountsInTheSize) {
    ProjectInfo p = recordedProject();
    // 1,000 from the WAV; the Opus's 400 bytes and the transcript add nothing.
    EXPECT_EQ(p.size, 1000);
    QList<FileInfo> rows = p.getFilesList();
    ASSERT_EQ(rows.size(), 3);

    const FileInfo& wav = rows[0];
    EXPECT_EQ(wav.fileName, p.fileName + ".wav");
    EXPECT_EQ(wav.filePath, p.path + "/" + p.fileName + ".wav");
    EXPECT_EQ(wav.size, 1000);
    EXPECT_EQ(wav.duration, 5000);
    // Audio rows hold "" for objectId and jsonType, while the transcript row below holds nullopt
    // for objectId and "" for audioType.
    EXPECT_EQ(wav.objectId, QString(""));
    EXPECT_EQ(wav.jsonType, QString(""));
    EXPECT_EQ(wav.projectInfoId, p.id);

    EXPECT_EQ(rows[1].fileName, p.fileName + ".opus");
    EXPECT_EQ(rows[1].size, 400);

    const FileInfo& doc = rows[2];
    EXPECT_EQ(doc.fileName, p.fileName + "_ast_original.json");
    EXPECT_EQ(doc.objectId, std::nullopt);
    EXPECT_EQ(doc.audioType, QString(""));
    // The transcript row's size matches what is actually on disk.
    EXPECT_EQ(doc.size, FileUtil::getFileSize(doc.filePath));
    EXPECT_EQ(FileUtil::readJsonFile(doc.filePath), segments_);
    EXPECT_EQ(DatabaseUtil::findByProjectInfoId(p.id).size(), 3);
    EXPECT_EQ(DatabaseUtil::findProjectById(p.id)->size, 1000);

    // A WAV file that was never written is recorded with size 0 and adds nothing.
    ProjectInfo empty = ProjectFileUtil::initProjectInfo("transcribe", "media", std::nullopt);
    // The size of 0 recorded for the row comes from the missing file on disk; the 10 passed in
    // does not change it.
    EXPECT_EQ(ProjectFileUtil::initWavAudioFile(empty, 10).size, 0);
    EXPECT_EQ(DatabaseUtil::findProjectById(empty.id)->size, 0);
}

TEST_F(ProjectFileTest, ADocumentThatCannotBeWrittenIsNotRecorded) {
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "meeting", std::nullopt);
    // A folder at the document's path makes the write fail.
    QDir(p.path).mkdir(p.fileName + "_smooth.json");  // a folder where the file should go
    try {
        ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "smooth", {});
        // Reaching this line means no exception was thrown.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString(e.what()).startsWith("initJsonFileByJsonTypeAndStruct error: ")) << e.what();
    }
    // The failed write left no file row in the store.
    EXPECT_TRUE(DatabaseUtil::findByProjectInfoId(p.id).isEmpty());
}

TEST_F(ProjectFileTest, RenameMovesTheFolderAndRenamesEveryFile) {
    ProjectInfo p = recordedProject();
    const QString oldFolder = p.path;
    const std::optional<ProjectInfo> renamed = store_test::awaited(DatabaseUtil::renameFileName(p, "Weekly sync"));
    ASSERT_TRUE(renamed);
    p = *renamed;

    // The folder and the files take the sanitized name, "Weekly_sync", while p.fileName keeps the
    // name as given, with its space.
    const QString newFolder = QFileInfo(oldFolder).path() + "/Weekly_sync";
    EXPECT_FALSE(FileUtil::pathExists(oldFolder));
    EXPECT_EQ(folderEntries(newFolder),
              (QStringList{"Weekly_sync.opus", "Weekly_sync.wav", "Weekly_sync_ast_original.json"}));
    EXPECT_EQ(p.fileName, "Weekly sync");
    EXPECT_EQ(p.path, newFolder);
    // Looking up by "mono_wav" finds the renamed WAV with its full 1,000 bytes.
    EXPECT_EQ(QFileInfo(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav")).size(), 1000);

    // After reopening, the new name and paths are read back from the store, not from memory.
    reopen();
    auto row = DatabaseUtil::findProjectById(p.id);
    EXPECT_EQ(row->fileName, "Weekly sync");
    EXPECT_EQ(row->path, newFolder);
    QList<FileInfo> files = DatabaseUtil::findByProjectInfoId(p.id);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].filePath, newFolder + "/Weekly_sync.wav");
    EXPECT_EQ(files[1].fileName, "Weekly_sync.opus");
    EXPECT_EQ(files[2].filePath, newFolder + "/Weekly_sync_ast_original.json");
    EXPECT_EQ(FileUtil::readJsonFile(files[2].filePath), segments_);
}

TEST_F(ProjectFileTest, RefusedOrFailedRenamesChangeNothing) {
    ProjectInfo p = recordedProject();
    const QString folder = p.path;
    const QStringList entries = folderEntries(folder);
    QDir().mkpath(QFileInfo(folder).path() + "/Taken");
    const QString wav = ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav");

    struct Case {
        QString newName;
        std::function<void()> before;
    };
    // The first five cases are refused before anything moves. In the last one, the WAV's rename
    // fails partway through, so the moves already made are undone.
    const Case cases[] = {
        {p.fileName, {}},  // the same folder
        {"Taken", {}},     // a folder of that name exists
        {"", {}},
        {".", {}},
        {"..", {}},
        // The WAV file was removed by hand: its rename fails, so everything moves back.
        {"Lost wav", [&] { QFile::rename(wav, wav + ".aside"); }},
    };
    for (const Case& c : cases) {
        if (c.before) c.before();
        // Each refusal leaves the stored name, the transcript row's path and the disk as they
        // were, with no "Lost_wav" folder created.
        EXPECT_FALSE(store_test::awaited(DatabaseUtil::renameFileName(p, c.newName))) << c.newName.toStdString();
        EXPECT_EQ(DatabaseUtil::findProjectById(p.id)->fileName, p.fileName);
        EXPECT_EQ(DatabaseUtil::findByProjectInfoId(p.id)[2].filePath,
                  folder + "/" + p.fileName + "_ast_original.json");
        EXPECT_FALSE(FileUtil::pathExists(QFileInfo(folder).path() + "/Lost_wav"));
    }
    // Once the WAV is put back, the folder matches its starting listing, which shows the rollback
    // restored every file name.
    QFile::rename(wav + ".aside", wav);
    EXPECT_EQ(folderEntries(folder), entries);

    // A project whose folder lies outside the project root is never moved.
    QTemporaryDir outside;
    QDir().mkpath(outside.filePath("rec"));
    ProjectInfo stray = ProjectFileUtil::initProjectInfo("transcribe", "meeting", std::nullopt);
    // Points the stored path outside the project root before asking for the rename.
    stray.path = outside.filePath("rec");
    DatabaseUtil::updateProject(stray);
    EXPECT_FALSE(store_test::awaited(DatabaseUtil::renameFileName(stray, "moved")));
    EXPECT_TRUE(QFileInfo(outside.filePath("rec")).isDir());
    // The refused rename leaves the outside folder in place and creates no "moved" folder.
    EXPECT_FALSE(FileUtil::pathExists(outside.filePath("moved")));
}

}  // namespace
