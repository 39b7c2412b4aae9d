// What the program keeps in its data folder is readable by the user alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>

#include "preferences/pref.h"
#include "temp_home.h"
#include "utils/app_paths.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

using namespace app;

namespace {

// Returns only the permission bits, or 0 when stat fails, so a missing path fails an expected 0600
// or 0700 rather than passing.
unsigned modeOf(const QString& path) {
    struct stat st {};
    return stat(qPrintable(path), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Creates the file and its folders and sets the file to 0644, the mode an earlier version left its
// files with.
void writeOpen(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
}

// Every path is built under AppPaths::supportFolder.
QString inSupport(const char* relative) { return QDir(AppPaths::supportFolder()).filePath(relative); }

}  // namespace

// initPref alone tightens what is already on disk: each listed folder becomes 0700 and each listed
// file 0600, including database and log files written by no part of this run.
TEST(PrivateFiles, AnEarlierVersionsOpenFoldersAndFilesAreTightenedAtStart) {
    const char* const files[] = {"database/tallivox.db", "database/tallivox.db-wal", "database/flag.json",
                                 "logs/desktop_2025-01-01.log", "logs/monitor.log"};
    // The empty entry makes QDir::filePath return the support folder itself, so that folder is
    // also set to 0755 and checked for 0700.
    const char* const folders[] = {"", "database", "logs", "audio", "file"};
    // As an earlier version left them: folders 0755, files 0644.
    for (const char* file : files) writeOpen(inSupport(file));
    for (const char* folder : folders) {
        QDir().mkpath(inSupport(folder));
        chmod(qPrintable(inSupport(folder)), 0755);
    }

    // Closing first makes this initPref act as a program start.
    PreferenceStore::instance().close();
    ASSERT_EQ(PrefUtil::initPref(testing_support::temporaryHome() + "/prefs/preferences.json"), std::nullopt);

    for (const char* folder : folders) EXPECT_EQ(modeOf(inSupport(folder)), 0700u) << folder;
    for (const char* file : files) EXPECT_EQ(modeOf(inSupport(file)), 0600u) << file;
}

// A 022 umask would leave new files at 0644, so 0600 and 0700 can only come from the program's own
// mode settings. Each writer is checked in turn: the database folder and every file in it, the
// flag file, a log folder and its file, and the nested folders created for a transcript.
TEST(PrivateFiles, WhatTheProgramWritesIsOwnerOnly) {
    ::umask(022);  // the usual umask, which leaves new files readable by all
    PreferenceStore::instance().close();
    ASSERT_EQ(PrefUtil::initPref(testing_support::temporaryHome() + "/prefs/preferences.json"), std::nullopt);

    // The database and its journal files.
    QString database = inSupport("database/fresh");
    ASSERT_EQ(DatabaseUtil::initDatabase(database), std::nullopt);
    ProjectInfo project;
    project.fileName = "private";
    DatabaseUtil::insertProject(project);
    // Checked after insertProject, so files created by a write are also in the listing below.
    EXPECT_EQ(modeOf(database), 0700u);
    QStringList files = QDir(database).entryList(QDir::Files);
    EXPECT_TRUE(files.contains("tallivox.db")) << qPrintable(files.join(","));
    for (const QString& name : files) EXPECT_EQ(modeOf(QDir(database).filePath(name)), 0600u) << qPrintable(name);
    DatabaseUtil::closeForTest();

    // The log switch, the library's log and a transcript in a new project folder.
    ASSERT_TRUE(FileUtil::writeFlagJson(1));
    EXPECT_EQ(modeOf(FileUtil::getFlagFilePath()), 0600u);
    QString logs = inSupport("logs/fresh");
    // Resetting before init makes the log library use the new folder. flush makes the file exist
    // before the listing, which must find exactly one file.
    LogUtil::resetForTest();
    LogUtil::init(logs);
    LogUtil::info("test", "a line");
    LogUtil::flush();
    QStringList logFiles = QDir(logs).entryList(QDir::Files);
    ASSERT_EQ(logFiles.size(), 1);
    EXPECT_EQ(modeOf(logs), 0700u);
    EXPECT_EQ(modeOf(QDir(logs).filePath(logFiles[0])), 0600u);
    LogUtil::resetForTest();
    QString transcript = inSupport("audio/2025-01-01/project/transcript.json");
    ASSERT_TRUE(FileUtil::writeFile(transcript, "[]"));
    // writeFile creates both missing folders, and each one must be 0700, not just the deepest.
    EXPECT_EQ(modeOf(inSupport("audio/2025-01-01")), 0700u);
    EXPECT_EQ(modeOf(inSupport("audio/2025-01-01/project")), 0700u);
    EXPECT_EQ(modeOf(transcript), 0600u);
}
