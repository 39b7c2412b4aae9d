// The window a failed start-up shows instead of the screens, in the real window's engine: a
// damaged database file gives the title, what failed, the file's path and what to do, in the
// chosen language.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>

#include "../../unit/app_core/fresh_library.h"
#include "../kit/quick_fixture.h"
#include "l10n/app_localizations.h"
#include "main.h"
#include "preferences/pref.h"
#include "store/registry.h"
#include "utils/app_paths.h"
#include "utils/database_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

using namespace app;
using kit_testing::QuickWindow;

// Each language gets its own pass from resetLibraryForStart and fresh preferences, so the second
// start sees nothing the first one left behind.
TEST(StartupFailureView, ADamagedDatabaseIsShownWithItsFileAndWhatToDo) {
    for (const QString language : {"zh", "en"}) {
        SCOPED_TRACE(language.toStdString());
        resetLibraryForStart();
        // initPref returns an empty optional when it succeeds, and anything else stops the pass.
        ASSERT_EQ(PrefUtil::initPref(), std::nullopt);
        PrefUtil::setString("language", language);
        // The language is stored and the preference store closed before AppMain::start, so the
        // failure window's texts follow that stored choice.
        PreferenceStore::instance().close();
        // This exact path is what the window must show under startupFailureFile.
        const QString file = QDir(AppPaths::supportFolder()).filePath("database/tallivox.db");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        {
            QFile damaged(file);
            // Truncate drops any file from the previous pass. The inner scope closes the file
            // before the start opens it.
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 8192 bytes of 'n' are not an SQLite file, so opening it gives SQLite's "file is not
            // a database" error, which the detail text must contain.
            damaged.write(QByteArray(8192, 'n'));
        }

        QuickWindow window(800, 600);
        bool failed = false;
        QObject receiver;
        // The lambda holds `failed` by reference. Tying the connection to `receiver` ends it at
        // the end of each pass, so a later pass's signal cannot write to a dead variable.
        QObject::connect(&AppMain::instance(), &AppMain::failed, &receiver, [&] { failed = true; });
        channel::HostContext context;
        context.engine = window.engine();
        context.contentItem = window.view().contentItem();
        AppMain::instance().start(context);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000));

        const AppLocalizations& texts = AppLocalizations::forLocale(language);
        // A missing item gives a readable "<no name>" string, so the EXPECT_EQ fails instead of
        // dereferencing null.
        const auto text = [&](const char* name) {
            QQuickItem* item = kit_testing::findItem(window.view().contentItem(), name);
            return item ? item->property("text").toString() : QString("<no %1>").arg(name);
        };
        EXPECT_EQ(text("startupFailureTitle"), texts.startupFailedTitle);
        EXPECT_EQ(text("startupFailureProblem"), texts.startupDatabaseDamaged);
        EXPECT_EQ(text("startupFailureFile"), file);
        EXPECT_EQ(text("startupFailureAdvice"), texts.startupDatabaseDamagedAdvice);
        EXPECT_TRUE(text("startupFailureDetail").contains("file is not a database"));
        EXPECT_TRUE(text("startupFailureLog").contains(".log"));
        EXPECT_EQ(text("startupFailureQuit"), texts.startupQuit);
        window.screenshot("startup_failure_damaged_" + language);
        // Stopped before the next language so that pass can start AppMain again.
        AppMain::instance().stop();
    }
}
