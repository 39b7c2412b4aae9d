#pragma once
// A fresh support folder and database per test, in a temporary folder; a fixed time zone so
// local-time texts are predictable.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>

#include "loaded_machine.h"
#include "preferences/pref.h"
#include "store/user_info.h"
#include "temp_home.h"
#include "utils/clock.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/project_file_util.h"

namespace store_test {

inline void useShanghaiTime() {
    qputenv("TZ", "Asia/Shanghai");
    tzset();
}

// Local time in Asia/Shanghai (UTC+8, no daylight saving).
inline QDateTime shanghai(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).addSecs(-8 * 3600);
}

// A project as the tests store it: meeting mode, an id and a folder taken from its name.
inline app::ProjectInfo newProject(const QString& name, const QString& scene = "transcribe", const QString& userId = "",
                                   const QString& summary = "") {
    app::ProjectInfo p;
    p.fileName = name;
    p.summary = summary;
    p.scene = scene;
    p.mode = "meeting";
    p.userId = userId;
    p.fileId = "id-" + name;
    p.path = "/nowhere/" + name;
    return p;
}

// A file of `size` bytes at the path, replacing any.
inline void writeBytes(const QString& path, qsizetype size) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, 'a'));
}

// A recording as a save leaves it: its WAV (`wavBytes`), its Opus file (400 bytes) and its
// transcript document, each with its row.
inline app::ProjectInfo recordedProject(const QList<app::Segment>& transcript = {}, qsizetype wavBytes = 1000) {
    app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("zh"));
    writeBytes(app::ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"), wavBytes);
    writeBytes(app::ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"), 400);
    app::ProjectFileUtil::initWavAudioFile(p, 5000);
    app::ProjectFileUtil::initOpusAudioFile(p, 5000);
    app::ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", transcript);
    return p;
}

// The value of an operation that finishes on the event loop (the store's edits that files follow);
// the type's default when it does not finish in time.
template <typename T> T awaited(QFuture<T> future) {
    const bool done =
        testing_support::waitUntil([&] { return future.isFinished(); }, testing_support::kLoadedMachineWaitMs);
    EXPECT_TRUE(done && future.resultCount() > 0) << "the operation did not finish";
    return done && future.resultCount() > 0 ? future.result() : T();
}

// Runs SQL on the database file through a connection of its own, as another program would.
inline void rawExec(const QString& databaseFile, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        useShanghaiTime();
        ASSERT_TRUE(temp_.isValid());
        ASSERT_FALSE(app::PrefUtil::initPref(temp_.filePath("preferences.json")));
        support_ = temp_.filePath("support");
        ASSERT_TRUE(app::PrefUtil::setString("supportPath", support_));
        ASSERT_TRUE(app::FileUtil::initCreateDir(support_));
        ASSERT_FALSE(app::DatabaseUtil::initDatabase());
    }
    void TearDown() override {
        app::DatabaseUtil::closeForTest();
        app::PreferenceStore::instance().close();
        app::Clock::setOverride({});
        app::UserInfo::instance() = app::UserInfo();
    }
    // Closes and opens the database file again, as a restart of the program would.
    void reopen() {
        app::DatabaseUtil::closeForTest();
        ASSERT_FALSE(app::DatabaseUtil::initDatabase());
    }
    QString databaseFile() const { return QDir(support_).filePath("database/tallivox.db"); }
    QString fileRoot() const { return QDir(support_).filePath("file"); }

    QTemporaryDir temp_;
    QString support_;
};

}  // namespace store_test
