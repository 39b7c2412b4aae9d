// The updater's rules on fixed inputs: which entry a reply offers, which replies are unreadable,
// how the Date is written, which package names are taken and how the time left reads.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "services/app_updater.h"
#include "services/download_controller.h"
#include "services/update_api.h"

using app::AppUpdateEntry;
using app::UpdateApi;

namespace {
// Builds an entry from package name, version code and download URL; every other field keeps its
// default.
AppUpdateEntry entry(const char* name, const char* version, const char* url = "") {
    AppUpdateEntry e;
    e.pkgName = name;
    e.newAppVer = version;
    e.url = url;
    return e;
}
}  // namespace

TEST(UpdateEntryChoice, HighestSafeVersionOfTheSuffixLaterAmongEquals) {
    struct Case {
        const char* name;
        QList<AppUpdateEntry> entries;
        const char* chosenUrl;  // nullptr: none
    };
    // Together the cases form one rule. Keep only entries whose name contains the suffix, whose
    // name is a safe file name and whose code is a number, then take the highest code, with the
    // later entry winning a tie. 99 against 100 picks 100, so codes compare as numbers, not as
    // text.
    const Case cases[] = {
        {"no entries", {}, nullptr},
        {"only other suffixes, even higher", {entry("a.pkg", "900", "p"), entry("a.exe", "901", "e")}, nullptr},
        {"other suffix higher is skipped", {entry("a.deb", "200", "d"), entry("a.pkg", "900", "p")}, "d"},
        {"equal codes: the later", {entry("a.deb", "200", "first"), entry("b.deb", "200", "second")}, "second"},
        {"a lower later entry stays out", {entry("a.deb", "300", "high"), entry("b.deb", "200", "low")}, "high"},
        {"suffix anywhere in the name", {entry("a.deb.signed", "5", "mid")}, "mid"},
        {"codes compare as numbers", {entry("a.deb", "99", "small"), entry("b.deb", "100", "big")}, "big"},
        {"a code that is no number is skipped", {entry("a.deb", "7", "ok"), entry("b.deb", "8x", "bad")}, "ok"},
        {"a newer entry with an unsafe name is passed over",
         {entry("a.deb", "200", "safe"), entry("../a.deb", "300", "unsafe")},
         "safe"},
        {"no entry with a safe name: nothing", {entry("a b.deb", "300", "x"), entry("a/b.deb", "301", "y")}, nullptr},
    };
    for (const Case& c : cases) {
        // With ".deb" as the suffix, the .pkg and .exe entries never qualify, whatever their
        // codes.
        const auto chosen = UpdateApi::getLatestAppData(c.entries, ".deb");
        if (!c.chosenUrl)
            EXPECT_FALSE(chosen) << c.name;
        else
            EXPECT_EQ(chosen ? chosen->url : QString("<none>"), QString(c.chosenUrl)) << c.name;
    }
}

TEST(UpdateReply, ReadsMembersAndRefusesOtherTypes) {
    QList<AppUpdateEntry> entries;
    // force is read from installStrategy.force as a string: "2" reads as forced, while "1" or a
    // missing strategy reads as not forced.
    const auto good = UpdateApi::fromJson(R"({"code":"000000","message":"ok","tip":null,"ts":3,"data":[
        {"pkgName":"t.deb","newAppVer":"12","newAppVerName":"1.2","changeLog":"log","url":"https://x/t.deb",
         "size":42,"sign":"ABC","installStrategy":{"force":"2"}},
        {"pkgName":"u.deb","installStrategy":{"force":"1"}},
        {"pkgName":"v.deb"}]})",
                                          &entries);
    EXPECT_EQ(good.code, "000000");
    EXPECT_EQ(good.message, "ok");
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].size, 42);
    EXPECT_EQ(entries[0].sign, "ABC");
    EXPECT_EQ(entries[0].newAppVerName, "1.2");
    EXPECT_TRUE(entries[0].force);
    EXPECT_FALSE(entries[1].force);
    EXPECT_FALSE(entries[2].force);

    // Each body breaks the expected shape in one way. They give a top-level array, text that is
    // not JSON, a number where a string belongs (code, force), a string where a number belongs
    // (ts, size), an object where an array belongs (data), or a string where an object belongs
    // (installStrategy).
    const char* unreadable[] = {
        "[1,2]",
        "not json",
        R"({"code":0})",
        R"({"ts":"3"})",
        R"({"data":{"pkgName":"t.deb"}})",
        R"({"data":[{"size":"42"}]})",
        R"({"data":[{"installStrategy":{"force":2}}]})",
        R"({"data":[{"installStrategy":"2"}]})",
    };
    // Each failure gives code "-1" and a message starting with "exception ". It also empties the
    // entries list, although the parse before it had filled it with three.
    for (const char* body : unreadable) {
        const auto r = UpdateApi::fromJson(body, &entries);
        EXPECT_EQ(r.code, "-1") << body;
        EXPECT_TRUE(r.message.startsWith("exception ")) << body;
        EXPECT_TRUE(entries.isEmpty()) << body;
    }
}

TEST(UpdateRequest, DateHasEnglishNamesAndNoLeadingZeroDay) {
    const QDateTime t(QDate(2026, 3, 3), QTime(8, 9, 10), QTimeZone::utc());
    EXPECT_EQ(UpdateApi::dateText(t), "Tue, 3 Mar 2026 08:09:10 GMT");
    // 3600 * 9 seconds is UTC+9, where the local time is 17:09:10. The text still reads 08:09:10
    // GMT, so the instant is always written in UTC.
    const QDateTime local = t.toTimeZone(QTimeZone(3600 * 9));
    EXPECT_EQ(UpdateApi::dateText(local), "Tue, 3 Mar 2026 08:09:10 GMT");
}

TEST(UpdatePackageName, OnlySafeFileNames) {
    const struct {
        QString name;
        bool safe;
    } cases[] = {
        {"Tallivox_2.0.1-amd64", true},
        {QString(128, 'a'), true},
        {QString(129, 'a'), false},
        {"", false},
        {"../evil", false},
        {"a/b", false},
        {"a b", false},
        {"..", false},
        {"name;rm", false},
        {"名", false},
    };
    // The limit is 128 characters: 128 'a' pass and 129 fail. A slash, space, semicolon or
    // non-ASCII letter is refused, and so are the empty name and "..", though dots and hyphens
    // inside a name pass.
    for (const auto& c : cases) EXPECT_EQ(app::AppUpdater::isSafePackageName(c.name), c.safe) << c.name.toStdString();
}

TEST(DownloadTimeLeft, TextBySecondsAndFinishedState) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, ""},
                 {1, "剩余下载时间: 1 秒"},
                 {59, "剩余下载时间: 59 秒"},
                 {61, "剩余下载时间: 1 分 1 秒"},
                 {3600, "剩余下载时间: 60 分 0 秒"}};
    app::DownloadController c;
    // Zero seconds gives an empty text, and under a minute reads in seconds only. From 60 on it
    // reads minutes and seconds with no hour unit, so 3600 reads as 60 minutes 0 seconds.
    for (const auto& k : cases) {
        c.updateTimeLeft(k.seconds);
        EXPECT_EQ(c.timeLeftText(), QString::fromUtf8(k.text)) << k.seconds;
    }
    // Progress is clamped to 0 through 1: 1.7 reads 1.0 and -0.1 reads 0.0.
    c.updateProgress(1.7);
    EXPECT_EQ(c.progress(), 1.0);
    c.updateProgress(-0.1);
    EXPECT_EQ(c.progress(), 0.0);
    // Finishing replaces the time left that was set last, here 3600 seconds.
    c.updateDownLoadFinished();
    EXPECT_EQ(c.timeLeftText(), QString::fromUtf8("下载完成"));
    EXPECT_EQ(c.status(), app::DownloadStatus::Completed);
}
