// A start that cannot finish a recording cut short, in the real window: the first screen comes up
// and shows once, as a warning toast, that the recording is kept for a later start.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>

#include "../../unit/app_core/fake_host.h"
#include "../../unit/app_core/fresh_library.h"
#include "../kit/quick_fixture.h"
#include "l10n/app_localizations.h"
#include "main.h"
#include "preferences/pref.h"
#include "store/registry.h"
#include "utils/database_util.h"
#include "utils/log_util.h"
#include "utils/project_file_util.h"
#include "utils/theme_util.h"

using namespace app;
using kit_testing::QuickWindow;

TEST(UnfinishedRecordingNotice, TheFirstScreenSaysOnceThatARecordingWaitsForSpace) {
    resetLibraryForStart();
    ASSERT_EQ(PrefUtil::initPref(), std::nullopt);
    PrefUtil::setString("language", "zh");
    // A recording cut short, and a database that refuses its rows as a full disk does.
    ASSERT_FALSE(DatabaseUtil::initDatabase());
    const ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("cn"), std::nullopt);
    {
        // Puts audio at the project's mono_wav path, so the cut-short recording has data waiting
        // to be saved.
        QFile wav(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write(
            QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0",
                       44) +
            QByteArray(32000, '\x11'));
    }
    // The file the next start will open, taken from the supportPath preference.
    const QString database = QDir(PrefUtil::getString("supportPath").value()).filePath("database/tallivox.db");
    // Both of the app's handles are closed, so the trigger is added through a separate connection
    // and the start then opens everything anew.
    DatabaseUtil::closeForTest();
    PreferenceStore::instance().close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
    // Every insert into FileInfo aborts with the message SQLite gives for a full disk, so saving
    // the recording during start fails like a full disk while the earlier rows stay.
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse_rows BEFORE INSERT ON FileInfo "
                           "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    FakeHost host;
    QuickWindow window;
    bool started = false;
    QObject receiver;
    // The test waits for `started`, not `failed`: the first screen must still come up although the
    // save is refused.
    QObject::connect(&AppMain::instance(), &AppMain::started, &receiver, [&] { started = true; });
    channel::HostContext context;
    context.messenger = &host.messenger.appSide();
    context.engine = window.engine();
    context.contentItem = window.view().contentItem();
    AppMain::instance().start(context);
    // Up to 20 s, since the start also tries to finish the recording.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 20000));

    const QString notice = AppLocalizations::forLocale("zh").recordSaveKeptDiskFull;
    QList<QQuickItem*> toasts = kit_testing::findItems(window.view().contentItem(), "toast");
    // Exactly one toast: the notice is shown once.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0]->property("text").toString(), notice);
    EXPECT_TRUE(toasts[0]->isVisible());
    window.screenshot("startup_unfinished_recording");
    // The project made before the trigger is still found, and it is not marked complete, so the
    // recording is kept for a later start.
    EXPECT_FALSE(DatabaseUtil::findProjectById(p.id)->complete);
    AppMain::instance().stop();
}
