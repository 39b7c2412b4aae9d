/*
 * Tests the preference store through two views of one JSON file: PrefUtil, which accepts only
 * listed keys and checks each value's type, and PlainPreferences, which reads and writes other
 * keys. Each test starts from a closed store with no file. restart() stands for a program launch:
 * it closes the singleton PreferenceStore and runs PrefUtil::initPref on the file under the
 * temporary home, so later reads come from disk. The cases cover first-start defaults and folders,
 * which values survive a start, refused keys and types, file modes, parse and size limits,
 * symlinked files, and paths that cannot be written.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <limits>

#include "preferences/pref.h"
#include "temp_home.h"
#include "utils/app_paths.h"
#include "utils/file_util.h"

using namespace app;

namespace {
// The file sits in a prefs folder under the temporary home, so every test shares this path and
// SetUp can delete it before each one.
QString prefPath() { return testing_support::temporaryHome() + "/prefs/preferences.json"; }
// Closing first means initPref loads from the file rather than reusing what the open store held,
// which lets a test see only what a real restart would keep; initPref returns nullopt on success
// and an error text otherwise.
void restart() {
    PreferenceStore::instance().close();
    ASSERT_EQ(PrefUtil::initPref(prefPath()), std::nullopt);
}

// Each test starts as on a machine where the program never ran.
class Preferences : public ::testing::Test {
protected:
    // Closing and then deleting the file leaves the next initPref with no file at all, as on a
    // first start.
    void SetUp() override {
        PreferenceStore::instance().close();
        QFile::remove(prefPath());
    }
    void TearDown() override { PreferenceStore::instance().close(); }
};
}  // namespace

// One start writes the defaults: themeMode 1, language system, fileTypeFilter all, both developer
// switches off, the update notice on, and a non-empty appVersion. supportPath equals
// AppPaths::supportFolder, and that folder gains four subfolders.
TEST_F(Preferences, FirstStartWritesTheDefaultsAndFolders) {
    restart();
    EXPECT_EQ(PrefUtil::getString("supportPath"), AppPaths::supportFolder());
    EXPECT_FALSE(PrefUtil::getString("appVersion").value_or("").isEmpty());
    EXPECT_EQ(PrefUtil::getInt("themeMode"), 1);
    EXPECT_EQ(PrefUtil::getString("language"), "system");
    EXPECT_EQ(PrefUtil::getString("fileTypeFilter"), "all");
    EXPECT_EQ(PrefUtil::getBool("developerMode"), false);
    EXPECT_EQ(PrefUtil::getBool("developerByRecorderSkipDeviceChanged"), false);
    EXPECT_EQ(PrefUtil::getBool("shouldShowUpdateNotice"), true);
    EXPECT_EQ(PrefUtil::getBool("autoUpdate"), std::nullopt);  // readers apply their own default
    for (const char* folder : {"database", "audio", "logs", "file"})
        EXPECT_TRUE(QFileInfo(QDir(AppPaths::supportFolder()).filePath(folder)).isDir()) << folder;
}

// Values fall into two kinds. User choices (themeMode, language, timeSort) come back exactly as
// written. fileTypeFilter and shouldShowUpdateNotice are set back to all and true by every start,
// whatever was stored.
TEST_F(Preferences, RestartKeepsStoredChoicesAndResetsTheStartUpOnes) {
    restart();
    PrefUtil::setInt("themeMode", 2);
    PrefUtil::setString("language", "en");
    PrefUtil::setString("timeSort", "createTime");
    PrefUtil::setString("fileTypeFilter", "transcribe");
    PrefUtil::setBool("shouldShowUpdateNotice", false);
    // downloaded_version is outside PrefUtil's list, as the next test shows, so only the plain
    // view can store it.
    PlainPreferences::setString("downloaded_version", "1.2.3");
    restart();
    EXPECT_EQ(PrefUtil::getInt("themeMode"), 2);
    EXPECT_EQ(PrefUtil::getString("language"), "en");
    EXPECT_EQ(PrefUtil::getString("timeSort"), "createTime");
    EXPECT_EQ(PrefUtil::getString("fileTypeFilter"), "all");
    EXPECT_EQ(PrefUtil::getBool("shouldShowUpdateNotice"), true);
    // The plain view's key survives the restricted view's writes and the restart.
    EXPECT_EQ(PlainPreferences::getString("downloaded_version"), "1.2.3");
}

// Three keys are refused for both reads and writes: two that the plain view uses and one no view
// knows. Each refusal throws PrefArgumentError with the key in its message. A listed key read
// through the wrong getter throws PrefTypeError instead.
TEST_F(Preferences, KeysOutsideTheListAndWrongTypesFail) {
    restart();
    for (const char* key : {"downloaded_version", "last_used_download_dir", "unknown"}) {
        // try/catch is used rather than EXPECT_THROW so the exception's message can be searched
        // for the key.
        try {
            PrefUtil::getString(key);
            FAIL() << key << " was accepted";
        } catch (const PrefArgumentError& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
        EXPECT_THROW(PrefUtil::setString(key, "x"), PrefArgumentError);
    }
    EXPECT_THROW(PrefUtil::getString("themeMode"), PrefTypeError);
    EXPECT_THROW(PrefUtil::getBool("language"), PrefTypeError);
    EXPECT_EQ(PlainPreferences::getString("unknown"), std::nullopt);  // the refused write changed nothing
}

// Compared after masking st_mode to the permission bits: initPref leaves the file at 0600 and its
// folder at 0700.
TEST_F(Preferences, FileIsPrivateAndAnUnreadableFileIsAClearError) {
    restart();
    struct stat st {};
    ASSERT_EQ(stat(qPrintable(prefPath()), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(qPrintable(QFileInfo(prefPath()).absolutePath()), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The store is closed before the file is replaced so that the next initPref has to parse the
    // broken text. Its error must mention preferences so the user can tell which file failed.
    PreferenceStore::instance().close();
    QFile file(prefPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{ not json");
    file.close();
    auto error = PrefUtil::initPref(prefPath());
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("preferences")) << qPrintable(*error);
    // The broken file is left for the user to inspect, not overwritten.
    QFile again(prefPath());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("{ not json"));
}

// The int getter accepts up to INT64_MAX. 2^63, 2^64 - 1 and 2^64 are still valid JSON, so the
// file loads, but reading any of them as an int throws PrefTypeError.
TEST_F(Preferences, AnIntegerBeyondItsRangeFailsToReadAndAnOversizedFileIsRefused) {
    // Closes the store, replaces the file with text and starts again, returning initPref's result.
    // The mkpath is needed because nothing in this test has yet created the prefs folder.
    auto startWith = [](const QByteArray& text) {
        PreferenceStore::instance().close();
        QDir().mkpath(QFileInfo(prefPath()).absolutePath());
        QFile file(prefPath());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        return PrefUtil::initPref(prefPath());
    };
    ASSERT_EQ(startWith(R"({"fontSizeMode": 9223372036854775807})"), std::nullopt);
    EXPECT_EQ(PrefUtil::getInt("fontSizeMode"), std::numeric_limits<int64_t>::max());
    for (const char* beyond : {"9223372036854775808", "18446744073709551615", "18446744073709551616"}) {
        ASSERT_EQ(startWith(QByteArray(R"({"fontSizeMode": )") + beyond + "}"), std::nullopt) << beyond;
        EXPECT_THROW(PrefUtil::getInt("fontSizeMode"), PrefTypeError) << beyond;
    }

    // A brace, kMaxFileBytes spaces and a brace come to kMaxFileBytes + 2 bytes. initPref refuses
    // that with a message containing larger, and the file's size on disk stays the same. The
    // following file is exactly kMaxFileBytes bytes long.
    QByteArray oversized = "{" + QByteArray(PreferenceStore::kMaxFileBytes, ' ') + "}";
    auto error = startWith(oversized);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("larger")) << qPrintable(*error);
    EXPECT_EQ(QFileInfo(prefPath()).size(), oversized.size());  // left as it was
    // Just under the cap still loads.
    EXPECT_EQ(startWith("{" + QByteArray(PreferenceStore::kMaxFileBytes - 2, ' ') + "}"), std::nullopt);
}

// The preferences file and the flag file from FileUtil::getFlagFilePath are both made links into a
// dotfiles folder. After writes and a restart, both names must still be links and the new values
// must be in the targets.
TEST_F(Preferences, PreferencesAndTheLogSwitchKeptAsLinksStayLinks) {
    // A dotfiles folder holds the real files; the program's names are links into it.
    const QString dotfiles = testing_support::temporaryHome() + "/dotfiles";
    const QString flag = FileUtil::getFlagFilePath();
    QDir().mkpath(dotfiles);
    QDir().mkpath(QFileInfo(prefPath()).absolutePath());
    QDir().mkpath(QFileInfo(flag).absolutePath());
    QFile existing(dotfiles + "/tallivox.json");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write(R"({"timeSort": "createTime"})");
    existing.close();
    ASSERT_TRUE(QFile::link(dotfiles + "/tallivox.json", prefPath()));
    // This link dangles, so writeFlagJson has to create its target through the link. A write that
    // replaced the link with a plain file would fail the isSymLink check below.
    ASSERT_TRUE(QFile::link(dotfiles + "/flag.json", flag));  // not there yet

    restart();
    PrefUtil::setString("language", "en");
    ASSERT_TRUE(FileUtil::writeFlagJson(1));
    EXPECT_TRUE(QFileInfo(prefPath()).isSymLink());
    EXPECT_TRUE(QFileInfo(flag).isSymLink());
    // The second start reads through the link: timeSort was only ever in the target file, and
    // language was written through the link.
    restart();
    EXPECT_EQ(PrefUtil::getString("timeSort"), "createTime");
    EXPECT_EQ(PrefUtil::getString("language"), "en");
    QFile target(dotfiles + "/tallivox.json");
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_TRUE(target.readAll().contains(R"("language": "en")"));
    EXPECT_EQ(FileUtil::readFlagJson().value("log_enable", 0), 1);
    QFile flagTarget(dotfiles + "/flag.json");
    ASSERT_TRUE(flagTarget.open(QIODevice::ReadOnly));
    EXPECT_TRUE(flagTarget.readAll().contains(R"("log_enable": 1)"));
    // Only the links are removed, so later tests start without them.
    QFile::remove(prefPath());
    QFile::remove(flag);
}

// Two layouts that make the file unopenable: two links pointing at each other, and a link whose
// target folder does not exist. The error must begin with the file's path and contain the errno
// name in parentheses.
TEST_F(Preferences, AFileThatCannotBeWrittenIsRefusedWithTheReason) {
    const QString folder = QFileInfo(prefPath()).absolutePath();
    QDir().mkpath(folder);
    struct Case {
        const char* what;
        std::function<bool()> make;
        const char* reason;
    } cases[] = {
        {"a loop of links",
         [&] {
             // prefPath links to other.json and other.json links back. Each call succeeds only if
             // its name is free, which the removals at the top of the loop ensure.
             return QFile::link(folder + "/other.json", prefPath()) && QFile::link(prefPath(), folder + "/other.json");
         },
         "(ELOOP)"},
        {"a link into a folder that is missing",
         [&] { return QFile::link(folder + "/missing/preferences.json", prefPath()); }, "(ENOENT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreferenceStore::instance().close();
        QFile::remove(prefPath());
        QFile::remove(folder + "/other.json");
        ASSERT_TRUE(c.make());
        const std::optional<QString> error = PrefUtil::initPref(prefPath());
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->startsWith("cannot write the preferences " + prefPath() + ": ")) << qPrintable(*error);
        EXPECT_TRUE(error->contains(c.reason)) << qPrintable(*error);
        // The path appears exactly once: the prefix already carries it, so the reason must not
        // repeat it.
        EXPECT_EQ(error->count(prefPath()), 1) << qPrintable(*error);
    }
    // Removes the last case's links so later tests do not inherit them.
    QFile::remove(prefPath());
    QFile::remove(folder + "/other.json");
}
