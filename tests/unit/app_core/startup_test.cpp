// The library's start-up against a fake host, on a Chinese system locale (see CMakeLists).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include <sqlite3.h>

#include "fake_host.h"
#include "fresh_library.h"
#include "main.h"
#include "preferences/pref.h"
#include "recording_presenter.h"
#include "scale_controller.h"
#include "services/app_updater.h"
#include "services/session_event_bus.h"
#include "store/device_state.h"
#include "store/registry.h"
#include "temp_home.h"
#include "utils/app_paths.h"
#include "utils/database_util.h"
#include "utils/log_util.h"
#include "utils/project_file_util.h"
#include "utils/theme_util.h"

using namespace app;
using testing_support::waitUntil;

namespace {

// Result of one start-up: done turns true on either signal, and failure holds the failed signal's
// text, staying empty on success.
struct Outcome {
    bool done = false;
    QString failure;
};

// Connects to AppMain's started and failed signals, starts with a context whose messenger is the
// fake host's app side, and waits for either signal. Afterwards host.calls holds every channel
// call the start made.
Outcome runStartUp(FakeHost& host) {
    Outcome outcome;
    QObject receiver;  // the connections end with this call
    QObject::connect(&AppMain::instance(), &AppMain::started, &receiver, [&] { outcome.done = true; });
    QObject::connect(&AppMain::instance(), &AppMain::failed, &receiver, [&](const QString& r) {
        outcome.done = true;
        outcome.failure = r;
    });
    channel::HostContext context;
    context.messenger = &host.messenger.appSide();
    AppMain::instance().start(context);
    // No timeout is passed, so waitUntil's default applies; a start that never signals fails here
    // and returns done false.
    EXPECT_TRUE(waitUntil([&] { return outcome.done; }));
    return outcome;
}

// Collects keys in the map's iteration order, which the test compares against a fixed list.
std::vector<std::string> keysOf(const channel::Value& map) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : map.asMap()) keys.push_back(k.asString());
    return keys;
}

// Returns the nth call (counting from zero) to method in arrival order, or nullptr. nth counts
// down only on matching calls, so nth 1 returns the second call to that method.
const channel::MethodCall* find(const FakeHost& host, const std::string& method, int nth = 0) {
    for (const auto& c : host.calls)
        if (c.method == method && nth-- == 0) return &c;
    return nullptr;
}

// Every test starts and ends with resetLibraryForStart, so each start-up begins from the state
// that helper sets up.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override { resetLibraryForStart(); }
    void TearDown() override { resetLibraryForStart(); }
};

}  // namespace

// A clean start runs all 23 listed steps in exactly this order and chooses /auth as the first
// route.
TEST_F(StartUp, RunsEveryStepInOrderAndChoosesTheLoginScreen) {
    FakeHost host;
    Outcome outcome = runStartUp(host);
    ASSERT_TRUE(outcome.failure.isEmpty()) << qPrintable(outcome.failure);
    EXPECT_EQ(AppMain::instance().executedSteps(), QStringList({"loadDateFormatting",
                                                                "initPref",
                                                                "initLog",
                                                                "removeStaleTemporaryFiles",
                                                                "initStore",
                                                                "checkFirstLaunch",
                                                                "initDatabase",
                                                                "finishFileChanges",
                                                                "recoverInterruptedProjects",
                                                                "findLanguage",
                                                                "initApplicationChannel",
                                                                "initAudioChannel",
                                                                "buildTheme",
                                                                "initTransLanguages",
                                                                "initTransTaskManager",
                                                                "initUsbService",
                                                                "initAccountSdk",
                                                                "checkUpdate",
                                                                "startMonitor",
                                                                "logSystemInfo",
                                                                "registerControllers",
                                                                "initialRoute",
                                                                "applyThemeMode"}));
    EXPECT_EQ(AppMain::instance().initialRoute(), "/auth");

    // The application channel is configured before the audio channel, with the Chinese menu texts.
    ASSERT_GE(host.calls.size(), 2u);
    // init is the first channel call, and its arguments must be exactly these nine keys in this
    // order.
    EXPECT_EQ(host.calls[0].method, "init");
    const channel::Value& init = host.calls[0].arguments;
    EXPECT_EQ(keysOf(init),
              (std::vector<std::string>{"logPath", "logEnable", "applicationName", "menuAbout", "menuUpdate",
                                        "menuSettings", "menuOpen", "menuExit", "menuAboutCopyrightTip"}));
    // false because the log switch is off on a fresh start.
    EXPECT_EQ(init.boolAt("logEnable"), false);
    EXPECT_EQ(init.stringAt("menuAbout"), "关于我们");
    EXPECT_EQ(init.stringAt("menuExit"), "退出");
    // logPath is the stored supportPath followed by /logs.
    EXPECT_EQ(QString::fromStdString(*init.stringAt("logPath")), PrefUtil::getString("supportPath").value() + "/logs");
    // The second call, for the audio channel, carries exactly these two arguments.
    EXPECT_EQ(host.calls[1].arguments,
              channel::Value(channel::makeMap(
                  {{"blackHolePath", "macos/Plugins/BlackHole.driver"}, {"reserveStageAudio", false}})));

    // registerControllers puts these three types in the Registry. With no windowScale stored,
    // ScaleController's scale is 1.0.
    EXPECT_TRUE(Registry::isRegistered<DeviceState>());
    EXPECT_TRUE(Registry::isRegistered<ScaleController>());
    EXPECT_TRUE(Registry::isRegistered<SessionEventBus>());
    EXPECT_DOUBLE_EQ(Registry::find<ScaleController>()->scale(), 1.0);
    // Waited for rather than checked at once, since the updater may report started only after the
    // start-up signal.
    EXPECT_TRUE(waitUntil([] { return AppUpdater::instance().started(); }));
}

// A language stored before the start overrides the Chinese system locale, so the menu texts come
// in English. The store is closed again so that the start's own initPref reads the stored value.
TEST_F(StartUp, StoredEnglishWinsOverAChineseSystem) {
    {
        // The no-argument initPref uses the same file the start-up reads, which the
        // unreadable-file test below depends on.
        ASSERT_EQ(PrefUtil::initPref(), std::nullopt);
        PrefUtil::setString("language", "en");
        PreferenceStore::instance().close();
    }
    FakeHost host;
    ASSERT_TRUE(runStartUp(host).failure.isEmpty());
    const channel::MethodCall* init = find(host, "init");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->arguments.stringAt("menuAbout"), "About Us");
    EXPECT_EQ(init->arguments.stringAt("menuSettings"), "set up");
}

// Qt's own texts (the buttons of the dialogs Qt draws) follow the language the start-up chooses,
// each start replacing what the one before installed.
TEST_F(StartUp, QtsOwnTextsFollowTheChosenLanguage) {
    // Three starts in one test: the system language, stored en, then stored zh. The order matters,
    // because zh after en shows that the English texts from the second start do not remain.
    struct Case {
        const char* stored;  // nullptr: the Chinese system's language
        const char* open;
    } cases[] = {{nullptr, "打开"}, {"en", "Open"}, {"zh", "打开"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "system");
        resetLibraryForStart();
        ASSERT_EQ(PrefUtil::initPref(), std::nullopt);
        if (c.stored) PrefUtil::setString("language", c.stored);
        PreferenceStore::instance().close();
        FakeHost host;
        ASSERT_TRUE(runStartUp(host).failure.isEmpty());
        // QPlatformTheme's Open is one of the texts Qt's own dialogs show, so its translation
        // tells which Qt translator is installed.
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"), QString::fromUtf8(c.open));
    }
}

// Mode 2 is dark and mode 1 light. The stored mode is in force after each start, and the light
// check runs right after a dark start.
TEST_F(StartUp, TheStoredThemeModeIsInForce) {
    for (int mode : {2, 1}) {
        resetLibraryForStart();
        ASSERT_EQ(PrefUtil::initPref(), std::nullopt);
        PrefUtil::setInt("themeMode", mode);
        PreferenceStore::instance().close();
        FakeHost host;
        ASSERT_TRUE(runStartUp(host).failure.isEmpty());
        EXPECT_EQ(ThemeUtil::isDark(), mode == 2) << mode;
        EXPECT_EQ(ThemeUtil::scaffoldBackgroundColor().rgba(), mode == 2 ? 0xFF0F131Du : 0xFFEEF1F7u) << mode;
    }
}

// The fake host answers init with an error. The failure text joins the step name, the error code
// and the message with ': ', and the start stops at that step.
TEST_F(StartUp, ARefusedInitStopsBeforeTheLaterSteps) {
    FakeHost host;
    host.answers["init"] = channel::MethodReply::error("INVALID_ARGS", "Missing paths");
    Outcome outcome = runStartUp(host);
    EXPECT_EQ(outcome.failure, "initApplicationChannel: INVALID_ARGS: Missing paths");
    EXPECT_EQ(AppMain::instance().executedSteps().last(), "initApplicationChannel");
    EXPECT_EQ(host.count("init"), 1);  // the audio channel was never configured
    // Empty because the route is chosen by a later step.
    EXPECT_TRUE(AppMain::instance().initialRoute().isEmpty());
}

// An unclosed JSON array makes initPref the failing step. The host receives no call at all because
// the channel steps come later.
TEST_F(StartUp, AnUnreadablePreferenceFileStopsTheStartUp) {
    QString path = PrefUtil::defaultFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[1, 2");
    f.close();
    FakeHost host;
    Outcome outcome = runStartUp(host);
    EXPECT_TRUE(outcome.failure.startsWith("initPref: ")) << qPrintable(outcome.failure);
    EXPECT_TRUE(host.calls.empty());
}

// onInit reads windowScale on every call. Text that parses as a number sets the scale; text that
// does not sets it back to 1.0.
TEST_F(StartUp, WindowScaleIsReadWhenRegistered) {
    ScaleController a;
    ASSERT_EQ(PrefUtil::initPref(), std::nullopt);
    PrefUtil::setString("windowScale", "1.25");
    a.onInit();
    EXPECT_DOUBLE_EQ(a.scale(), 1.25);
    PrefUtil::setString("windowScale", "big");
    a.onInit();
    EXPECT_DOUBLE_EQ(a.scale(), 1.0);
}

// On the first start, a trigger makes every insert into FileInfo fail with the full-disk message.
// Both recordings stay incomplete with no file rows, and the presenter gets a single toast. On the
// second start, with the trigger dropped, both are completed and no toast appears.
TEST_F(StartUp, RecordingsTheStartCannotFinishAreKeptAndToldOfOnce) {
    // Two recordings cut short, and a database that refuses their file rows as a full disk does.
    ASSERT_EQ(PrefUtil::initPref(), std::nullopt);
    // initDatabase returns an empty optional on success. It must run first because the trigger
    // needs the FileInfo table to exist.
    ASSERT_FALSE(DatabaseUtil::initDatabase());
    // 2 s of 16 kHz mono 16-bit audio under the header a recording's WAV file has until it closes.
    const QByteArray wav =
        QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44) +
        QByteArray(64000, '\x11');
    // Ids of the two projects whose audio is on disk but has no file rows.
    QList<int64_t> left;
    for (int i = 0; i < 2; ++i) {
        // Each project gets an id that findProjectById later finds. Only its audio file is
        // written, 64044 bytes: the 44-byte header plus 64000 bytes of samples.
        const ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "meeting", QString("cn"), std::nullopt);
        QFile file(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wav);
        left << p.id;
    }
    const QString database = QDir(PrefUtil::getString("supportPath").value()).filePath("database/tallivox.db");
    // Opens the database through SQLite directly, so the trigger can be added and dropped while
    // the library's connection is closed.
    auto exec = [&database](const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    // Both the library's database and the preference store are closed so the start-up reopens
    // them, with the trigger already in place.
    DatabaseUtil::closeForTest();
    PreferenceStore::instance().close();
    exec(
        "CREATE TRIGGER refuse_rows BEFORE INSERT ON FileInfo "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");

    // Created before both starts and kept across them, so it collects the toasts of each.
    RecordingPresenter presenter;
    {
        FakeHost host;
        ASSERT_TRUE(runStartUp(host).failure.isEmpty());
    }
    EXPECT_EQ(presenter.toasts,
              QStringList({"磁盘空间不足，录音未能完整保存。已录制的内容已保留，将在下次启动 Tallivox 时完成保存"}));
    // findProjectById's result is dereferenced, so each project must still exist after the failed
    // start.
    for (int64_t id : left) {
        EXPECT_FALSE(DatabaseUtil::findProjectById(id)->complete);
        EXPECT_TRUE(DatabaseUtil::findByProjectInfoId(id).isEmpty());
    }

    // A start with space finishes both and has nothing to tell.
    resetLibraryForStart();
    exec("DROP TRIGGER refuse_rows;");
    presenter.toasts.clear();
    {
        FakeHost host;
        ASSERT_TRUE(runStartUp(host).failure.isEmpty());
    }
    EXPECT_TRUE(presenter.toasts.isEmpty()) << presenter.toasts.join(", ").toStdString();
    for (int64_t id : left) EXPECT_TRUE(DatabaseUtil::findProjectById(id)->complete);
}

// The leftovers are removed during the start, possibly after it signals, so the test waits for
// them to go. The file under Downloads and the verified package must remain.
TEST_F(StartUp, LeftoversOfWritesCutOffGoFromTheProgramsFoldersAtStart) {
    // As a run killed while writing leaves them: the preferences folder, the database folder, a
    // project folder, the part of a cut update download (of a package no longer offered); and one
    // in a user's folder, which the start leaves alone, as it leaves a verified package.
    const QString support = AppPaths::supportFolder();
    const QStringList leftovers = {QFileInfo(PrefUtil::defaultFilePath()).absolutePath() + "/.saving-Ab12Cd",
                                   support + "/database/.saving-Ab12Cd",
                                   support + "/file/2025/03/01/2025_03_01_09_05_内录_会议模式_录音/.saving-Ab12Cd",
                                   support + "/update/Tallivox_1.9.deb.part"};
    const QString exported = testing_support::temporaryHome() + "/Downloads/.saving-Ab12Cd";
    const QString verified = support + "/update/Tallivox_1.8.deb";
    for (const QString& path : leftovers + QStringList{exported, verified}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"half");
        f.flush();
        // Each file gets a modification time 600 s in the past, as a file left by an earlier run
        // would have.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    }
    FakeHost host;
    ASSERT_TRUE(runStartUp(host).failure.isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(leftovers.begin(), leftovers.end(), [](const QString& p) { return QFileInfo::exists(p); });
    })) << leftovers.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(exported));
    EXPECT_TRUE(QFileInfo::exists(verified));
    // Clears what the start kept, plus the folders this test created.
    QFile::remove(exported);
    QDir(support + "/file/2025").removeRecursively();
    QDir(support + "/update").removeRecursively();
}
