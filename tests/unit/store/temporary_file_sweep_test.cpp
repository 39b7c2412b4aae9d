// The sweep of temporary files that writes cut off left in the program's own folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "utils/file_util.h"
#include "utils/temporary_file_sweep.h"

using app::FileUtil;
using app::SweepRoot;
using app::TemporaryFileSweep;

namespace {

// Makes a file whose last write was `ageSeconds` ago (negative: in the future).
void sweepPut(const QString& path, qint64 ageSeconds) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("half a document");
    f.close();
    struct timespec times[2] = {};
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - ageSeconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What a write killed half-way leaves: a child process writes through replaceFile and is killed
// (SIGKILL) in the middle of its content. Gives the leftover's path.
QString leftoverOfAKilledWrite(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        QString error;
        FileUtil::replaceFile(
            path, 0600,
            [](int fd, QString* e) {
                if (!FileUtil::writeAll(fd, "half", 4, e)) return false;
                ::kill(::getpid(), SIGKILL);
                return true;
            },
            &error);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    const QStringList left = QDir(QFileInfo(path).absolutePath()).entryList({".saving-*"}, QDir::Files | QDir::Hidden);
    return left.size() == 1 ? QFileInfo(path).absoluteDir().filePath(left[0]) : QString();
}

}  // namespace

TEST(TemporaryFileSweep, RemovesLeftoversInTheOwnFoldersOnly) {
    QTemporaryDir dir;
    const QString prefs = dir.filePath("config"), support = dir.filePath("data");
    const QString project = support + "/file/2025/03/01/2025_03_01_09_05_内录_会议模式_录音";
    const QString outside = dir.filePath("Downloads");
    QDir().mkpath(project);
    QDir().mkpath(outside);
    const QString killed = leftoverOfAKilledWrite(project + "/notes_ast_original.json");
    ASSERT_FALSE(killed.isEmpty());

    struct Entry {
        QString path;
        qint64 ageSeconds;
        bool removed;
    };
    const Entry entries[] = {
        {prefs + "/.saving-a1B2c3", 3600, true},
        {support + "/.saving-000000", 3600, true},
        {support + "/database/.saving-Zz9Yy8", 3600, true},
        {support + "/logs/.saving-abcdef", 3600, true},
        {support + "/file/2025/.saving-abcdef", 3600, true},
        {project + "/.saving-qwerty", 3600, true},
        // Written after the bound: a write of this run.
        {project + "/.saving-newone", -60, false},
        // Not the writer's names.
        {project + "/.saving-abcde", 3600, false},
        {project + "/.saving-abcdefg", 3600, false},
        {project + "/.saving-abc.ef", 3600, false},
        {project + "/x.saving-abcdef", 3600, false},
        {project + "/notes.json", 3600, false},
        // Below a project folder, outside the folders, and a user's export folder.
        {project + "/sub/.saving-abcdef", 3600, false},
        {dir.filePath(".saving-abcdef"), 3600, false},
        {outside + "/.saving-abcdef", 3600, false},
    };
    for (const Entry& e : entries) sweepPut(e.path, e.ageSeconds);
    // A folder and a link named like one, and a link to a folder outside.
    QDir().mkpath(support + "/database/.saving-folder");
    ASSERT_EQ(
        ::symlink("../../Downloads/.saving-abcdef", QFile::encodeName(support + "/logs/.saving-linked").constData()),
        0);
    ASSERT_TRUE(QFile::link(outside, support + "/file/2024"));

    const qint64 bound = QDateTime::currentMSecsSinceEpoch() + 1000;  // the killed write is from now
    const QList<SweepRoot> roots = TemporaryFileSweep::ownFolders(prefs, support);
    const app::SweepResult result = TemporaryFileSweep::sweep(roots, bound);

    for (const Entry& e : entries) EXPECT_EQ(QFileInfo::exists(e.path), !e.removed) << e.path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(killed)) << killed.toStdString();
    EXPECT_TRUE(QFileInfo(support + "/database/.saving-folder").isDir());
    EXPECT_TRUE(QFileInfo(support + "/logs/.saving-linked").isSymLink());
    EXPECT_TRUE(result.failures.isEmpty()) << result.failures.join('\n').toStdString();
    EXPECT_EQ(result.removed.size(), 7);
    EXPECT_TRUE(result.removed.contains(killed));

    // Without a support folder only the preferences folder is looked at; relative ones never.
    EXPECT_EQ(TemporaryFileSweep::ownFolders(prefs, "").size(), 1);
    EXPECT_TRUE(TemporaryFileSweep::ownFolders("config", "data").isEmpty());
}
