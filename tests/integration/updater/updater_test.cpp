// The update road against the stand-in: the check signed and verified by the upgrade service, the
// entry it offers, the download into a private folder with its MD5 test and faults, the prompts,
// the install through a recording xdg-open and the periodic check.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "api/business_api.h"
#include "cloud/cloud_fixture.h"
#include "fake_upgrade.h"
#include "recording_presenter.h"
#include "services/app_updater.h"
#include "services/download_controller.h"
#include "utils/http_reply_body.h"
#include "utils/log_report_utils.h"

using app::AppUpdater;
using app::DownloadController;
using app::DownloadStatus;
using fake_cloud::FakeUpgrade;
using fake_cloud::json;

namespace {

using Presenter = RecordingPresenter;

// The running build is "100" for these tests.
class Updater : public AppUpdater {
public:
    // The fixture's offers all use build "200", so each check compares an offer against this fixed
    // value instead of the real build.
    QString buildNumber() const override { return "100"; }
};

// Each test gets a fresh updater writing into an "update" folder under the fixture's dir, an exit
// counter in place of quitting, and a FakeUpgrade bound to the cloud. TearDown fails the test if
// the fake recorded any protocol violation.
class UpdaterTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        // A controller put into the Registry by an earlier test, as the window tests do, would
        // otherwise be found by Registry::find here.
        app::Registry::clear();
        folder = dir.filePath("update");
        updater.setPackageFolder(folder);
        // Installing ends by calling the exit action, so counting calls lets tests assert how many
        // installs finished without the process ending.
        updater.setExitAction([this] { ++exits; });
        // The notice shows once a run and then clears this flag, so every test starts able to see
        // one notice.
        app::PrefUtil::setBool("shouldShowUpdateNotice", true);
        // Without this, a download recorded by an earlier test would count as already done.
        app::PlainPreferences::remove("downloaded_version");
    }
    void TearDown() override {
        // Each violation the fake collected becomes one line of the failure message.
        EXPECT_TRUE(upgrade.violations().isEmpty()) << upgrade.violations().join("\n").toStdString();
        app::Registry::clear();
        CloudTest::TearDown();
    }
    // Offers build "200" under `name` and runs one check. The fake adds the suffix, so
    // "Tallivox_2.0" comes back as pkgName "Tallivox_2.0.deb". A check with no entry yields a
    // default entry, which later asserts catch.
    app::AppUpdateEntry offered(bool force = false, const QString& name = "Tallivox_2.0") {
        upgrade.offer("200", name, force);
        const auto reply = await(updater.checkUpdate());
        EXPECT_EQ(reply.code, "000000");
        return reply.latest.value_or(app::AppUpdateEntry{});
    }
    // Prepares the offered entry and downloads it; true once the controller left `downloading`.
    bool download(const app::AppUpdateEntry& entry) {
        // A new controller per download keeps an earlier Completed or Error status from satisfying
        // the waits below.
        controller = std::make_shared<DownloadController>();
        updater.initialize(entry, false, entry.force, controller);
        updater.checkAndStartDownload();
        // A small download can be over before this sees it running: only the end is required.
        (void)QTest::qWaitFor([&] { return controller->status() == DownloadStatus::Downloading; }, 2000);
        // Returns only whether the transfer stopped within 10 s; callers still check the
        // controller status to tell Completed from Error.
        return QTest::qWaitFor([&] { return !updater.isDownloading(); }, 10000);
    }
    // Hex MD5 of the whole file, or empty when it cannot be opened, so a missing file never
    // matches upgrade.md5Hex().
    QByteArray fileMd5(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
    }

    // Built from the base fixture's cloud, which already exists when members are initialized.
    FakeUpgrade upgrade{cloud};
    Updater updater;
    Presenter presenter;
    // Replaced by each download or initialize, so asserts read the controller of the latest run.
    std::shared_ptr<DownloadController> controller;
    QString folder;
    int exits = 0;
};

// Covers one signed check and its three failure forms: no offer, an HTTP 500 status, and a body
// whose fields cannot be read.
TEST_F(UpdaterTest, CheckIsSignedAndOffersTheNewestPackageOfThisSuffix) {
    const auto entry = offered();
    EXPECT_EQ(upgrade.checks(), 1);
    EXPECT_EQ(entry.pkgName, "Tallivox_2.0.deb");
    EXPECT_EQ(entry.url, upgrade.packageUrl("Tallivox_2.0.deb"));
    EXPECT_EQ(entry.newAppVer, "200");
    EXPECT_EQ(entry.size, upgrade.package().size());
    EXPECT_FALSE(entry.force);
    // The request body carries clientVer "1", not the "100" build number above.
    EXPECT_EQ(upgrade.lastCheckBody()["base"]["clientVer"], "1");

    upgrade.offerNothing();
    // With nothing offered the service's own code "300012" is passed through unchanged.
    EXPECT_EQ(await(updater.checkUpdate()).code, "300012");
    upgrade.setCheckFault(FakeUpgrade::CheckFault::Status500);
    const auto failed = await(updater.checkUpdate());
    // On a failing status the code is the status number and the message names it.
    EXPECT_EQ(failed.code, "500");
    EXPECT_EQ(failed.message, QString::fromUtf8("请求失败，状态码：500"));
    upgrade.setCheckFault(FakeUpgrade::CheckFault::None);
    // A numeric code where a string is expected makes the reply unreadable: code "-1" and a
    // message beginning "exception ".
    upgrade.setReply({{"code", 1}});
    const auto unreadable = await(updater.checkUpdate());
    EXPECT_EQ(unreadable.code, "-1");
    EXPECT_TRUE(unreadable.message.startsWith("exception "));
}

TEST_F(UpdaterTest, VerifiedDownloadIsRenamedRecordedAndPrompted) {
    // Runs once as a plain notice and once forced. Each pass clears the folder, the recorded
    // version and the notice flag, so the forced pass downloads afresh.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "forced" : "notice");
        QDir(folder).removeRecursively();
        app::PlainPreferences::remove("downloaded_version");
        app::PrefUtil::setBool("shouldShowUpdateNotice", true);
        const auto entry = offered(force);
        ASSERT_TRUE(download(entry));
        EXPECT_EQ(controller->status(), DownloadStatus::Completed);
        EXPECT_EQ(controller->timeLeftText(), QString::fromUtf8("下载完成"));
        EXPECT_EQ(controller->progress(), 1.0);
        EXPECT_EQ(updater.savePath(), folder + "/Tallivox_2.0.deb.deb");  // the name, then the suffix
        EXPECT_EQ(fileMd5(updater.savePath()), upgrade.md5Hex().toLatin1());
        // The transfer writes to "<savePath>.part" and renames on success, so no part may remain.
        EXPECT_FALSE(QFile::exists(updater.savePath() + ".part"));
        // The folder is the user's alone: no group or other bits.
        EXPECT_EQ(QFileInfo(folder).permissions() & 0x0777,
                  QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        // Only a verified download records its build number.
        EXPECT_EQ(app::PlainPreferences::getString("downloaded_version"), "200");
        const auto kind = force ? app::DialogKind::ForceUpdate : app::DialogKind::UpdateNotice;
        ASSERT_EQ(presenter.count(kind), 1);
        EXPECT_EQ(app::PrefUtil::getBool("shouldShowUpdateNotice"), force);  // the notice shows once a run
        // Cleared so the second start below is counted from zero.
        presenter.dialogs.clear();

        // A verified package on disk is not fetched again.
        const int requests = upgrade.packageRequests();
        // The file on disk already matches its MD5, so this start must not request the package
        // again.
        updater.checkAndStartDownload();
        // A forced update prompts again for a package already on disk, but the notice does not,
        // because the flag was cleared on its first showing.
        if (force) EXPECT_TRUE(QTest::qWaitFor([&] { return presenter.count(kind) == 1; }, 5000));
        // Gives any unwanted request or notice time to appear before the counts are checked.
        QTest::qWait(100);
        EXPECT_EQ(upgrade.packageRequests(), requests);
        EXPECT_EQ(presenter.count(app::DialogKind::UpdateNotice), 0);
    }
}

// Each fault ends in its own final status, request count, leftover files and log lines.
TEST_F(UpdaterTest, PackageServerFaultsEndInTheirState) {
    using F = FakeUpgrade::PackageFault;
    // Faults set with times -1 are expected to cost 1 + kMax requests: the first try plus kMax
    // restarts. For example, were kMax 3, endless mismatches give 4 requests, 3 restart lines and
    // 1 give-up line.
    constexpr int kMax = AppUpdater::kMaxMd5Restarts;
    const struct {
        const char* name;
        F fault;
        int times;
        DownloadStatus end;
        int requests;
        bool keepsPart;
        int restartLines;  // "MD5 校验失败，重新下载" logged
    } cases[] = {
        {"one MD5 mismatch is downloaded again", F::Md5Mismatch, 1, DownloadStatus::Completed, 2, false, 1},
        {"MD5 mismatches stop after the retries", F::Md5Mismatch, -1, DownloadStatus::Error, 1 + kMax, false, kMax},
        {"one short body is downloaded again", F::Short, 1, DownloadStatus::Completed, 2, false, 1},
        {"short bodies stop after the retries", F::Short, -1, DownloadStatus::Error, 1 + kMax, false, kMax},
        {"oversized body stops the transfer", F::Oversized, -1, DownloadStatus::Error, 1, false, 0},
        {"redirect to http is refused", F::RedirectHttp, -1, DownloadStatus::Error, 1, false, 0},
        {"truncated body keeps its part", F::Truncated, -1, DownloadStatus::Error, 1, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        // Baselines taken before the case, so counts and log text cover only this case.
        const int before = upgrade.packageRequests();
        const qsizetype logged = readLogs().size();
        upgrade.setPackageFault(c.fault, c.times);
        ASSERT_TRUE(download(offered()));
        EXPECT_EQ(controller->status(), c.end);
        EXPECT_EQ(upgrade.packageRequests() - before, c.requests);
        // The final file exists only on Completed. Every failure leaves nothing under savePath.
        EXPECT_EQ(QFile::exists(updater.savePath()), c.end == DownloadStatus::Completed);
        // Only a truncated body keeps its part. Mismatch, short, oversized and redirect cases
        // remove it.
        EXPECT_EQ(QFile::exists(updater.savePath() + ".part"), c.keepsPart);
        // A failed download never records a downloaded version.
        if (c.end != DownloadStatus::Completed)
            EXPECT_FALSE(app::PlainPreferences::getString("downloaded_version").has_value());
        // The last mismatch gives up and says so instead of announcing a restart.
        const QString log = readLogs().mid(logged);
        EXPECT_EQ(log.count(QString::fromUtf8("MD5 校验失败，重新下载")), c.restartLines);
        // The give-up line appears exactly once, and only in cases whose restart count reaches
        // kMax.
        EXPECT_EQ(log.count(QString::fromUtf8("MD5 校验失败，放弃下载")), c.restartLines == kMax ? 1 : 0);
    }
}

// A retry after a failure and a start over a leftover part both fetch the whole package.
TEST_F(UpdaterTest, EveryDownloadStartsFromTheFirstByte) {
    // A part left by a failed transfer, and one of other bytes left by a killed run.
    upgrade.setPackageFault(FakeUpgrade::PackageFault::Truncated, 1);
    const auto entry = offered();
    ASSERT_TRUE(download(entry));
    ASSERT_EQ(controller->status(), DownloadStatus::Error);
    ASSERT_GT(QFileInfo(updater.savePath() + ".part").size(), 0);
    // Two requests in all: the failed one and the retry.
    updater.checkAndStartDownload();  // the window's "重试"
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->status() == DownloadStatus::Completed; }, 10000));
    EXPECT_EQ(upgrade.packageRequests(), 2);
    EXPECT_EQ(fileMd5(updater.savePath()), upgrade.md5Hex().toLatin1());

    // Removing the verified file while leaving a part of other bytes makes the next start see a
    // partial download.
    QFile::remove(updater.savePath());
    {
        QFile stale(updater.savePath() + ".part");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // A third of the package's size, all 'z', so any resume would produce a wrong MD5.
        stale.write(QByteArray(int(upgrade.package().size() / 3), 'z'));
    }
    ASSERT_TRUE(download(entry));
    EXPECT_EQ(controller->status(), DownloadStatus::Completed);
    EXPECT_EQ(upgrade.packageRequests(), 3) << "the stale part is not continued";
    EXPECT_EQ(fileMd5(updater.savePath()), upgrade.md5Hex().toLatin1());
    // No request carried a Range header: all three transfers started at byte 0.
    EXPECT_EQ(upgrade.ranges(), QStringList({"", "", ""}));
}

// Bad names and addresses are refused before any request is made or file is written.
TEST_F(UpdaterTest, UnsafeNamesAndAddressesWriteNothing) {
    const struct {
        const char* name;
        QString pkgName, url;
    } cases[] = {
        {"path in the name", "../../evil", ""},
        {"name too long", QString(129, 'a'), ""},
        {"plain http off the loopback", "Tallivox_2.0", "http://example.com/Tallivox_2.0.deb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a real offered entry and overwrites only the field under test. An empty url
        // keeps the offered one.
        auto entry = offered();
        entry.pkgName = c.pkgName;
        if (!c.url.isEmpty()) entry.url = c.url;
        const int before = upgrade.packageRequests();
        controller = std::make_shared<DownloadController>();
        updater.initialize(entry, false, false, controller);
        updater.checkAndStartDownload();
        // Refusal shows as Error, with no package request and an empty folder.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller->status() == DownloadStatus::Error; }, 5000));
        EXPECT_EQ(upgrade.packageRequests(), before);
        EXPECT_TRUE(QDir(folder).isEmpty());
    }
}

// Cancelling mid-transfer resets the controller and removes its part.
TEST_F(UpdaterTest, CancelReturnsToInitAndDeletesThePart) {
    // A slow package keeps the transfer running long enough to pass 10% and then be cancelled.
    upgrade.setPackageFault(FakeUpgrade::PackageFault::Slow);
    controller = std::make_shared<DownloadController>();
    updater.initialize(offered(), false, false, controller);
    updater.checkAndStartDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->progress() > 0.1; }, 10000));
    // While downloading, the controller reports a remaining-time text with this prefix.
    EXPECT_TRUE(controller->timeLeftText().startsWith(QString::fromUtf8("剩余下载时间: ")));
    updater.checkAndStartDownload();  // a second start while one runs does nothing
    updater.cancelDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isDownloading(); }, 5000));
    // After cancel the controller is back to its starting state: Init, progress 0 and empty text.
    EXPECT_EQ(controller->status(), DownloadStatus::Init);
    EXPECT_EQ(controller->progress(), 0.0);
    EXPECT_EQ(controller->timeLeftText(), "");
    EXPECT_FALSE(QFile::exists(updater.savePath() + ".part"));
    // One request proves the second start made while running did not open another transfer.
    EXPECT_EQ(upgrade.packageRequests(), 1);
}

// removePartialPackages deletes leftover parts but spares the running download's own part and a
// verified package.
TEST_F(UpdaterTest, PartialPackagesGoButARunningDownloadKeepsItsOwn) {
    // A part of a package no longer offered, as a cut download of an earlier run left it.
    QDir().mkpath(folder);
    // A part for build 1.9, which is no longer offered, written before the download starts.
    const QString stale = folder + "/Tallivox_1.9.deb.part";
    QFile leftover(stale);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(4096, 'p'));
    leftover.close();

    upgrade.setPackageFault(FakeUpgrade::PackageFault::Slow);
    controller = std::make_shared<DownloadController>();
    updater.initialize(offered(), false, false, controller);
    updater.checkAndStartDownload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->progress() > 0.1; }, 10000));
    // Called while the slow download is past 10%, so its own part exists on disk.
    updater.removePartialPackages();
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(updater.savePath() + ".part"));

    // The download goes on to its verified end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isDownloading(); }, 10000));
    EXPECT_EQ(controller->status(), DownloadStatus::Completed);
    EXPECT_EQ(fileMd5(updater.savePath()), upgrade.md5Hex().toLatin1());
    // A verified package is not partial: it stays for the install.
    updater.removePartialPackages();
    EXPECT_TRUE(QFile::exists(updater.savePath()));
}

// Install hands the verified path to xdg-open and exits, tells the user when there is no xdg-open,
// and deletes a package altered since its download.
TEST_F(UpdaterTest, InstallStartsXdgOpenWithThePathThenExits) {
    // A recording xdg-open first on PATH: it writes its arguments, one a line.
    const QString bin = dir.filePath("bin"), record = dir.filePath("xdg-open.args");
    QDir().mkpath(bin);
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.toUtf8() + ".tmp\"\nmv \"" +
                 record.toUtf8() + ".tmp\" \"" + record.toUtf8() + "\"\n");
    script.close();
    // Owner-only read, write and execute, so the shell can run it.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Prepended, so this xdg-open is found before any real one.
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);

    updater.installUpdate();  // no package yet: said, nothing started
    EXPECT_EQ(presenter.toasts, QStringList{"安装包不存在，请重新下载"});
    ASSERT_TRUE(download(offered()));

    // No installer on PATH: the user is told where the package is and the program stays.
    const QString empty = dir.filePath("nobin");
    QDir().mkpath(empty);
    qputenv("PATH", empty.toUtf8());
    presenter.toasts.clear();
    updater.installUpdate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter.toasts.isEmpty(); }, 5000));
    EXPECT_EQ(presenter.toasts, QStringList{"无法打开安装程序，请手动安装：" + updater.savePath()});
    EXPECT_EQ(exits, 0);
    // Puts the recording xdg-open back for the install that follows.
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);

    ASSERT_EQ(controller->status(), DownloadStatus::Completed);
    // The notice raised when the download completed. Answering Install runs the same install.
    auto* notice = presenter.last(app::DialogKind::UpdateNotice);
    ASSERT_TRUE(notice);
    // Expect one exit, the prompt closed, and xdg-open given the single argument savePath.
    notice->answer(app::DialogAnswer::Install);  // the install prompt's "安装"
    EXPECT_TRUE(QTest::qWaitFor([&] { return exits == 1; }, 5000));
    EXPECT_FALSE(notice->open);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 5000));
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), updater.savePath() + "\n");

    // A package changed on disk since its download is not handed over.
    {
        QFile f(updater.savePath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write("tampered");
    }
    QFile::remove(record);
    updater.installUpdate();
    // The altered package is deleted, the user is told, and no exit or xdg-open start follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(updater.savePath()); }, 5000));
    // Gives a late xdg-open start or exit time to show before asserting their absence.
    QTest::qWait(200);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(presenter.toasts.last(), "安装包校验失败，已删除，请重新下载");
    EXPECT_FALSE(QFile::exists(record));
    qputenv("PATH", oldPath);
}

// Two install presses start xdg-open once and exit once.
TEST_F(UpdaterTest, InstallPressedTwiceStartsOneInstaller) {
    // An xdg-open first on PATH that adds a line for every start.
    const QString bin = dir.filePath("bin"), record = dir.filePath("xdg-open.starts");
    QDir().mkpath(bin);
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Appends the first argument for every start, so two starts would leave two lines.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + record.toUtf8() + "\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    ASSERT_TRUE(download(offered()));
    ASSERT_EQ(controller->status(), DownloadStatus::Completed);

    updater.installUpdate();  // "重启更新" pressed twice
    updater.installUpdate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return exits >= 1 && QFile::exists(record); }, 5000));
    // Leaves time for a second start to append its line before the record is read.
    QTest::qWait(300);
    QFile starts(record);
    ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(starts.readAll()), updater.savePath() + "\n");
    EXPECT_EQ(exits, 1);
    qputenv("PATH", oldPath);
}

// A window opened during an automatic download shows that download's progress in its own
// controller instead of starting another.
TEST_F(UpdaterTest, AWindowOpenedDuringAnAutomaticDownloadFollowsIt) {
    upgrade.setPackageFault(FakeUpgrade::PackageFault::Slow);
    app::PrefUtil::setBool("autoUpdate", true);
    upgrade.offer("200", "Tallivox_2.0");
    updater.startAutoUpdateChecker();  // downloads with no window
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater.isDownloading(); }, 10000));

    // The settings screen's window and its "安装更新包": the download shows in the window's controller.
    const auto entry = offered();
    // Registered as the update window's controller, the one the running download must report to.
    auto window = app::Registry::put(std::make_shared<DownloadController>(), true);
    updater.initialize(entry, false, false, window);
    updater.checkAndStartDownload();
    // Downloading at once, because the window joins the running transfer.
    EXPECT_EQ(window->status(), DownloadStatus::Downloading);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->progress() > 0.1 && !window->timeLeftText().isEmpty(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->status() == DownloadStatus::Completed; }, 20000));
    EXPECT_EQ(window->timeLeftText(), QString::fromUtf8("下载完成"));
    // One request in all: the window's start did not begin a second transfer.
    EXPECT_EQ(upgrade.packageRequests(), 1);
    app::PrefUtil::setBool("autoUpdate", false);
}

// An entry with a path in its name is skipped, even when its version is higher.
TEST_F(UpdaterTest, AnEntryWithAnUnsafeNameIsNeverOffered) {
    upgrade.offer("200", "Tallivox_2.0");
    const auto safe = await(updater.checkUpdate()).latest;
    ASSERT_TRUE(safe);
    // Each entry reuses the safe entry's url, size and sign, so only the name and the version
    // differ.
    auto entryJson = [&](const QString& name, const char* version) {
        return fake_cloud::json{
            {"pkgName", name.toStdString()},  {"newAppVer", version}, {"newAppVerName", "9.0.0"},
            {"url", safe->url.toStdString()}, {"size", safe->size},   {"sign", safe->sign.toStdString()}};
    };
    // The safe name's suffix behind "../Tallivox_9.0", for example "../Tallivox_9.0.deb".
    const QString unsafe = "../Tallivox_9.0" + safe->pkgName.mid(safe->pkgName.lastIndexOf('.'));
    // The unsafe entry carries the higher build "900", yet the safe "200" is chosen.
    upgrade.setReply({{"code", "000000"},
                      {"data", fake_cloud::json::array({entryJson(safe->pkgName, "200"), entryJson(unsafe, "900")})}});
    const auto chosen = await(updater.checkUpdate()).latest;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->pkgName, safe->pkgName);

    // When the only entry is unsafe, no entry is offered at all.
    upgrade.setReply({{"code", "000000"}, {"data", fake_cloud::json::array({entryJson(unsafe, "900")})}});
    EXPECT_FALSE(await(updater.checkUpdate()).latest);
}

// The periodic check prompts or downloads depending on autoUpdate and force. A forced offer
// downloads even with autoUpdate off.
TEST_F(UpdaterTest, PeriodicCheckPromptsOrDownloadsByTheSettings) {
    const struct {
        const char* name;
        bool autoUpdate, force;
        app::DialogKind prompt;
        int packageRequests;
    } cases[] = {
        {"automatic off: the notice", false, false, app::DialogKind::UpdateNotice, 0},
        {"automatic on: download, then the install prompt", true, false, app::DialogKind::UpdateNotice, 1},
        {"forced: download even with automatic off", false, true, app::DialogKind::ForceUpdate, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        app::PlainPreferences::remove("downloaded_version");
        presenter.dialogs.clear();
        app::PrefUtil::setBool("shouldShowUpdateNotice", true);
        app::PrefUtil::setBool("autoUpdate", c.autoUpdate);
        upgrade.offer("200", "Tallivox_2.0", c.force);
        const int before = upgrade.packageRequests(), checks = upgrade.checks();
        updater.startAutoUpdateChecker();
        // Waits for exactly one prompt of the expected kind. The download, when there is one,
        // precedes it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.count(c.prompt) == 1; }, 10000));
        EXPECT_EQ(upgrade.checks(), checks + 1);
        EXPECT_EQ(upgrade.packageRequests() - before, c.packageRequests);
        // The package file exists only in the cases that requested it.
        EXPECT_EQ(QFile::exists(folder + "/Tallivox_2.0.deb.deb"), c.packageRequests == 1);
    }
    // The notice's "安装" opens the update window on the registered controller; its start
    // downloads into it.
    presenter.dialogs.clear();
    app::PrefUtil::setBool("shouldShowUpdateNotice", true);
    app::PrefUtil::setBool("autoUpdate", false);
    QDir(folder).removeRecursively();
    upgrade.offer("200", "Tallivox_2.0");
    updater.startAutoUpdateChecker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter.count(app::DialogKind::UpdateNotice) == 1; }, 10000));
    // Answering Install on the notice opens the Update dialog. Its request.viewer must be the
    // controller found in the Registry.
    presenter.last(app::DialogKind::UpdateNotice)->answer(app::DialogAnswer::Install);
    auto* window = presenter.last(app::DialogKind::Update);
    ASSERT_TRUE(window);
    auto registered = app::Registry::find<DownloadController>();
    ASSERT_TRUE(registered);
    EXPECT_EQ(window->request.viewer, registered.get());
    // Starting from the window downloads into that registered controller.
    window->answer(app::DialogAnswer::StartDownload);
    EXPECT_TRUE(QTest::qWaitFor([&] { return registered->status() == DownloadStatus::Completed; }, 10000));
}

// Every reply of the check reaches the log masked and bounded, however large: an offer, a refusal
// whose message is the large part, and a failure status. Each carries secrets, 1 MB of padding and
// a phone number after it; no secret, no part after the padding and no line over the bound is
// logged, and each reply has its line.
TEST_F(UpdaterTest, RepliesReachTheLogMaskedAndBounded) {
    // One million characters, so every reply is far over the logging bound.
    const std::string padding(1000 * 1000, 'p');
    // None of these may appear anywhere in the log text this case added.
    const char* hidden[] = {"T0KEN-5ECRET",  "PA55WORD-5ECRET", "13912345678",  "N0TE-T0KEN",
                            "N0TE-PA55WORD", "ACCE55-T0KEN",    "REFRE5H-T0KEN"};
    // A token and a password inside a text value that holds JSON, and keys that hold the words.
    const json inner{{"note", R"({"token": "N0TE-T0KEN", "password": "N0TE-PA55WORD"})"},
                     {"accessToken", "ACCE55-T0KEN"},
                     {"refresh_token", "REFRE5H-T0KEN"}};
    // Secrets sit at the top level, in nested keys, inside a text value holding JSON, and after
    // the padding.
    const json entry{{"pkgName", "Tallivox_3.0.deb"}, {"newAppVer", "300"},
                     {"password", "PA55WORD-5ECRET"}, {"extra", inner},
                     {"changeLog", padding},          {"phone", "13912345678"}};
    struct Case {
        const char* name;
        int status;
        json reply;
        const char* line;  // the reply's own line holds this
    } cases[] = {
        {"offer",
         200,
         {{"code", "000000"}, {"message", "success"}, {"token", "T0KEN-5ECRET"}, {"data", json::array({entry})}},
         "返回包："},
        {"refusal",
         200,
         {{"code", "300099"},
          {"token", "T0KEN-5ECRET"},
          {"password", "PA55WORD-5ECRET"},
          {"message", padding + " 13912345678"}},
         "update check failed: 300099"},
        {"failure status",
         502,
         {{"token", "T0KEN-5ECRET"},
          {"password", "PA55WORD-5ECRET"},
          {"extra", inner},
          {"padding", padding},
          {"phone", "13912345678"}},
         "请求失败，状态码：502, 响应："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = readLogs().size();
        // Each reply comes with its own HTTP status. The 502 case goes down the failure-status
        // path.
        upgrade.setReply(c.reply, c.status);
        // The periodic checker's check writes the reply line. The wait below finds it by its text.
        updater.startAutoUpdateChecker();
        QString log;
        // The log is re-read on each poll, so a failure prints the first 2000 characters of what
        // was logged.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (log = readLogs().mid(before)).contains(c.line); }, 10000))
            << log.left(2000).toStdString();
        for (const char* secret : hidden) EXPECT_FALSE(log.contains(secret)) << secret;
        // Every line stays within kLoggedChars plus 200, which leaves room for what the line holds
        // besides the reply text.
        for (const QString& line : log.split('\n'))
            EXPECT_LE(line.size(), app::HttpReplyBodyReader::kLoggedChars + 200) << line.left(200).toStdString();
    }
}

// Replies whose secrets sit where no text rule finds them (values that are arrays or objects, key
// names spelled with escapes), in bodies that cannot be parsed (nested past the bound, cut short)
// and in text values that hold JSON cut short: answered by the upgrade service, the business
// service's agreement request and the telemetry endpoint, none of the secrets reaches the log.
TEST_F(UpdaterTest, UnparseableRepliesLeaveNoSecretInTheLog) {
    // Each body is served by three endpoints, and none of its listed secrets may reach the log.
    struct Case {
        const char* name;
        QByteArray body;
        std::vector<const char*> secrets;
    };
    const Case cases[] = {
        {"nested past the bound",
         R"({"data":{"tokens":["SECA10Z"]},"z":)" + QByteArray(600, '[') + QByteArray(600, ']') + "}",
         {"SECA10Z"}},
        {"cut short",
         R"({"tokens":["SECA11Z"],"secret":{"v":"SECA12Z"},"acc\u0065ssToken":"SECA13Z",)"
         R"("refresh_t\u006fken":"SECA14Z","more":")",
         {"SECA11Z", "SECA12Z", "SECA13Z", "SECA14Z"}},
        {"JSON cut short in a text value",
         R"({"code":"300001","message":"{\"tokens\":[\"SECA15Z\"],\"secret\":{\"v\":\"SECA16Z\"},)"
         R"(\"acc\\u0065ssToken\":\"SECA17Z\",\"refresh_t\\u006fken\":\"SECA18Z\"",)"
         R"("note":"refused: \"tokens\": [\"a]\", \"SECA19Z\"]"})",
         {"SECA15Z", "SECA16Z", "SECA17Z", "SECA18Z", "SECA19Z"}},
    };
    app::LogReportUtils::setSendTimeoutsMs(500, 2000);
    int answers = 0;
    // Counts telemetry answers, so the loop can wait until the log endpoint's reply has been
    // handled and logged.
    app::LogReportUtils::setAnswerObserver([&](const QString&) { ++answers; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = readLogs().size();
        upgrade.setRawReply(c.body);
        // The same body answers the agreement request and the telemetry endpoint as well as the
        // check.
        cloud.setAnswer("/Korvane/v1/introduction/info/pc-privacy-agreement", 200, c.body);
        cloud.setAnswer("/log", 200, c.body);

        await(updater.checkUpdate());
        await(app::BusinessApi::getAgreement("pc-privacy-agreement", true));
        const int answered = answers;
        app::LogReportUtils::authReportLog("FD2502001001");
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers > answered; }, 10000));

        const QString log = readLogs().mid(before);
        // Each service's own line must be present, so an absent secret means it was masked and not
        // that nothing was logged.
        for (const char* line : {"返回包：", "introduction/info/pc-privacy-agreement", "埋点返回: "})
            EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
        for (const char* secret : c.secrets) EXPECT_FALSE(log.contains(secret)) << secret << "\n" << log.toStdString();
    }
    // The observer captures the local counter by reference, so it is cleared before the test
    // returns.
    app::LogReportUtils::setAnswerObserver(nullptr);
}

// When the connection is closed on every check, no prompt appears and no package is requested,
// even for a forced offer.
TEST_F(UpdaterTest, UnreachableServiceShowsNothing) {
    upgrade.setCheckFault(FakeUpgrade::CheckFault::Close);
    upgrade.offer("200", "Tallivox_2.0", true);
    // A 50 ms interval makes several checks fall within the 400 ms wait below.
    updater.setCheckIntervalMs(50);
    updater.startAutoUpdateChecker();
    QTest::qWait(400);
    EXPECT_TRUE(presenter.dialogs.isEmpty());
    EXPECT_EQ(upgrade.packageRequests(), 0);
}

}  // namespace
