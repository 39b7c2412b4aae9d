// A database that cannot be opened stops the start-up with a window's texts that say what failed,
// where the file is and what to do; the texts reach the log file (with the log switch off too),
// and the file stays exactly as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "fake_host.h"
#include "fresh_library.h"
#include "l10n/app_localizations.h"
#include "main.h"
#include "preferences/pref.h"
#include "store/registry.h"
#include "utils/app_paths.h"
#include "utils/database_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

using namespace app;
using testing_support::waitUntil;

namespace {

QString brokenDatabaseFile() { return QDir(AppPaths::supportFolder()).filePath("database/tallivox.db"); }

QByteArray brokenDatabaseBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void brokenDatabaseExec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
}

// A database file as another program leaves it: a table with rows, in rollback-journal mode.
sqlite3* brokenDatabaseOtherProgram(const QString& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    brokenDatabaseExec(db, "PRAGMA journal_mode = DELETE; CREATE TABLE notes(body TEXT);");
    for (int i = 0; i < 50; ++i) brokenDatabaseExec(db, "INSERT INTO notes VALUES (hex(randomblob(100)))");
    return db;
}

class StartupFailureTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        if (holder_) sqlite3_close(holder_);
        reset();
    }
    static void reset() {
        resetLibraryForStart();
        QDir(QFileInfo(brokenDatabaseFile()).absolutePath()).removeRecursively();
    }
    // The start-up's failure text; the database step waits up to 5 s for a lock.
    QString runStartUp(FakeHost& host) {
        QString failure;
        bool done = false;
        QObject receiver;
        QObject::connect(&AppMain::instance(), &AppMain::started, &receiver, [&] { done = true; });
        QObject::connect(&AppMain::instance(), &AppMain::failed, &receiver, [&](const QString& reason) {
            done = true;
            failure = reason;
        });
        channel::HostContext context;
        context.messenger = &host.messenger.appSide();
        AppMain::instance().start(context);
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        return failure;
    }
    sqlite3* holder_ = nullptr;
};

}  // namespace

TEST_F(StartupFailureTest, ADatabaseThatCannotBeOpenedIsToldLoggedAndLeftAsItIs) {
    const AppLocalizations& zh = AppLocalizations::forLocale("zh");
    struct Case {
        const char* name;
        std::function<void(const QString& file, sqlite3** holder)> make;
        StartupFailure::Kind kind;
        const char* sqliteWords;
        QString problem, advice;
    };
    const Case cases[] = {
        {"not a database",
         [](const QString& file, sqlite3**) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(8192, 'n'));
         },
         StartupFailure::Kind::DatabaseDamaged, "file is not a database", zh.startupDatabaseDamaged,
         zh.startupDatabaseDamagedAdvice},
        {"malformed",
         [](const QString& file, sqlite3**) {
             sqlite3_close(brokenDatabaseOtherProgram(file));
             // The schema page is overwritten behind its header.
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(100);
             f.write(QByteArray(4096 - 100, 'Z'));
         },
         StartupFailure::Kind::DatabaseDamaged, "database disk image is malformed", zh.startupDatabaseDamaged,
         zh.startupDatabaseDamagedAdvice},
        {"held by another program's write lock",
         [](const QString& file, sqlite3** holder) {
             *holder = brokenDatabaseOtherProgram(file);
             brokenDatabaseExec(*holder, "BEGIN EXCLUSIVE; INSERT INTO notes VALUES ('unsaved');");
         },
         StartupFailure::Kind::DatabaseLocked, "database is locked", zh.startupDatabaseLocked,
         zh.startupDatabaseLockedAdvice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        if (holder_) sqlite3_close(std::exchange(holder_, nullptr));
        const QString file = brokenDatabaseFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        c.make(file, &holder_);
        const QByteArray before = brokenDatabaseBytes(file);

        FakeHost host;
        const QString failure = runStartUp(host);
        EXPECT_TRUE(failure.startsWith("initDatabase: ")) << qPrintable(failure);
        EXPECT_TRUE(failure.contains(c.sqliteWords)) << qPrintable(failure);
        EXPECT_TRUE(host.calls.empty());  // nothing after the database step ran

        // The window's texts, in the system's language (Chinese here).
        const StartupFailure* shown = AppMain::instance().startupFailure();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->kind, c.kind);
        EXPECT_EQ(shown->title, zh.startupFailedTitle);
        EXPECT_EQ(shown->problem, c.problem);
        EXPECT_EQ(shown->advice, c.advice);
        EXPECT_EQ(shown->file, file);
        EXPECT_EQ(shown->detail, failure);

        // The log file has it although the log switch is off (its default).
        ASSERT_FALSE(shown->logFile.isEmpty());
        const QByteArray log = brokenDatabaseBytes(shown->logFile);
        EXPECT_TRUE(log.contains(c.problem.toUtf8())) << log.toStdString();
        EXPECT_TRUE(log.contains(file.toUtf8())) << log.toStdString();
        EXPECT_TRUE(log.contains(c.sqliteWords)) << log.toStdString();

        // The file is as it was: nothing overwritten, nothing deleted.
        if (holder_) brokenDatabaseExec(holder_, "ROLLBACK");
        EXPECT_EQ(brokenDatabaseBytes(file), before);
    }
}
