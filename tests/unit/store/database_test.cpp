// The database access layer on a real SQLite file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QSignalSpy>
#include <set>

#include "models/json_values.h"
#include "store/database_schema.h"
#include "store/project_queries.h"
#include "store_fixture.h"
#include "temp_home.h"
#include "utils/project_file_util.h"

using namespace app;
using store_test::newProject;
using store_test::rawExec;
using store_test::StoreTest;

namespace {

// Returns the inserted copy, so callers can read the id the insert gave it.
ProjectInfo stored(ProjectInfo p) {
    DatabaseUtil::insertProject(p);
    return p;
}

// Keeps the listing order, so tables can check an exact order or compare as a set.
std::vector<QString> names(const QList<ProjectInfo>& projects) {
    std::vector<QString> out;
    for (const auto& p : projects) out.push_back(p.fileName);
    return out;
}

// Each call moves the test clock on by one second.
void useSteppingClock() {
    // The time lives behind a shared pointer so every copy of the lambda advances the same value.
    // The first read gives 9:00:01, the next 9:00:02, so each write gets a distinct, ordered time.
    auto t = std::make_shared<QDateTime>(store_test::shanghai(2025, 3, 1, 9, 0));
    Clock::setOverride([t] { return *t = t->addSecs(1); });
}

// A page holds 20 projects. For example, with 21 projects, offset 0 gives 20, offset 20 gives 1,
// and offset 40 gives 0.
TEST_F(StoreTest, PagesHoldTwentyProjectsAndTheCountHoldsAll) {
    for (int total : {0, 19, 20, 21, 40}) {
        // Each total starts from an empty table, so projects from the previous round do not count.
        rawExec(databaseFile(), "DELETE FROM ProjectInfo");
        for (int i = 0; i < total; ++i) stored(newProject(QString("p%1").arg(i)));
        auto pageSize = [](int64_t offset) {
            return DatabaseUtil::searchProjects("", true, offset, "updateTime", "all").size();
        };
        EXPECT_EQ(pageSize(0), std::min(total, 20)) << total;
        EXPECT_EQ(pageSize(20), std::clamp(total - 20, 0, 20)) << total;
        EXPECT_EQ(pageSize(40), std::clamp(total - 40, 0, 20)) << total;
        EXPECT_EQ(pageSize(1000), 0);
        EXPECT_EQ(DatabaseUtil::getTotalProjectNum("", "all"), total);
    }
    // Pages do not overlap and together hold every project.
    std::set<int64_t> seen;
    // After the loop 40 projects are left. Two ascending createTime pages must yield 40 distinct
    // ids.
    for (int64_t offset : {0, 20})
        for (const auto& p : DatabaseUtil::searchProjects("", false, offset, "createTime", "all")) seen.insert(p.id);
    EXPECT_EQ(seen.size(), 40u);
}

// The deleted project matches "Weekly" and "transcribe" yet appears in no listing or count. The
// same table shows user, scene and keyword filters combine.
TEST_F(StoreTest, SearchAndCountFilterBySceneUserAndKeywordInAnyCase) {
    stored(newProject("Weekly SYNC", "transcribe", "u1", "budget"));
    stored(newProject("预算会议", "translation", "u1", "讨论 Weekly 计划"));
    stored(newProject("Встреча ПЛАН", "transcribe", "u2"));
    stored(newProject("100%_done", "transcribe", "u2"));
    stored(newProject("100 done", "transcribe", "u1", "50% off"));
    ProjectInfo hidden = newProject("Weekly deleted", "transcribe", "u1");
    hidden.deleted = true;
    stored(hidden);

    struct Case {
        const char* user;  // "" nobody logged in
        const char* scene;
        const char* keyword;
        std::set<QString> listed;
        int64_t counted;  // the count also matches summaries
    };
    // Scene matching is exact, so "Transcribe" finds nothing. "%" and "_" match literally: "%"
    // counts both "100%_done" and the summary "50% off" (2), while "100_" matches nothing.
    // Counting also reads summaries, so "计划" counts 1 but lists nothing.
    const Case cases[] = {
        {"", "all", "", {"Weekly SYNC", "预算会议", "Встреча ПЛАН", "100%_done", "100 done"}, 5},
        {"", "transcribe", "", {"Weekly SYNC", "Встреча ПЛАН", "100%_done", "100 done"}, 4},
        {"", "Transcribe", "", {}, 0},
        {"u1", "all", "", {"Weekly SYNC", "预算会议", "100 done"}, 3},
        {"u1", "all", "weekly", {"Weekly SYNC"}, 2},
        {"", "all", "WEEKLY", {"Weekly SYNC"}, 2},
        {"", "all", "sync", {"Weekly SYNC"}, 1},
        {"", "all", "план", {"Встреча ПЛАН"}, 1},
        {"", "all", "встреча", {"Встреча ПЛАН"}, 1},
        {"", "all", "会议", {"预算会议"}, 1},
        {"", "all", "计划", {}, 1},
        {"", "all", "%", {"100%_done"}, 2},
        {"", "all", "_", {"100%_done"}, 1},
        {"", "all", "100_", {}, 0},
        {"", "all", "0%_D", {"100%_done"}, 1},
        {"", "translation", "budget", {}, 0},
        {"u2", "transcribe", "DONE", {"100%_done"}, 1},
        {"u3", "all", "", {}, 0},
        {"", "all", "xyz", {}, 0},
    };
    for (const Case& c : cases) {
        // An empty id lists every user's projects, as no id does.
        UserInfo::instance().userId = QString(c.user);
        auto page = names(DatabaseUtil::searchProjects(c.keyword, true, 0, "updateTime", c.scene));
        std::string label = std::string(c.user) + "/" + c.scene + "/" + c.keyword;
        EXPECT_EQ(std::set<QString>(page.begin(), page.end()), c.listed) << label;
        // The size check catches duplicate rows that the set comparison would hide.
        EXPECT_EQ(page.size(), c.listed.size()) << label;
        EXPECT_EQ(DatabaseUtil::getTotalProjectNum(c.keyword, c.scene), c.counted) << label;
    }
    UserInfo::instance().userId.reset();  // no user: no filter
    EXPECT_EQ(DatabaseUtil::getTotalProjectNum("", "all"), 5);
    // A listing offset past the matches is empty.
    EXPECT_TRUE(DatabaseUtil::searchProjects("weekly", true, 1, "updateTime", "all").isEmpty());
}

// Unknown sort names fall back to updateTime while keeping the direction: "" matches updateTime
// descending, and "fileName" and the injected string give updateTime ascending. The final count
// shows the table still exists.
TEST_F(StoreTest, SortColumnAndDirectionComeFromAFixedList) {
    // Distinct, increasing times make every order below fully determined.
    useSteppingClock();
    ProjectInfo first = stored(newProject("first"));
    ProjectInfo second = stored(newProject("second"));
    stored(newProject("third"));
    DatabaseUtil::updateProject(first);                 // updateTime: second, third, first
    DatabaseUtil::updateLatestOpenTimeProject(second);  // lastOpenTime: first, third, second

    struct Case {
        QString timeSort;
        bool isDesc;
        std::vector<QString> order;
    };
    const Case cases[] = {
        {"createTime", true, {"third", "second", "first"}},
        {"createTime", false, {"first", "second", "third"}},
        {"lastOpenTime", true, {"second", "third", "first"}},
        {"updateTime", true, {"first", "third", "second"}},
        {"", true, {"first", "third", "second"}},
        {"fileName", false, {"second", "third", "first"}},
        {"createTime; DROP TABLE ProjectInfo", false, {"second", "third", "first"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(DatabaseUtil::searchProjects("", c.isDesc, 0, c.timeSort, "all")), c.order)
            << c.timeSort.toStdString();
    EXPECT_EQ(DatabaseUtil::getTotalProjectNum("", "all"), 3);
}

// SQLite's EXPLAIN QUERY PLAN reports "USE TEMP B-TREE" when rows must be sorted after reading.
// Its absence means each listing reads rows in index order.
TEST_F(StoreTest, EveryListingWalksAnIndexInsteadOfSorting) {
    for (int i = 0; i < 50; ++i)
        stored(newProject(QString("p%1").arg(i), i % 2 ? "transcribe" : "translation", i % 3 ? "u1" : "u2"));
    // A second connection to the same file. It registers the schema's functions so the store's SQL
    // can be prepared here too.
    SqliteDatabase reader;
    reader.open(databaseFile());
    DatabaseSchema::registerFunctions(reader);
    for (QString sort : {"createTime", "updateTime", "lastOpenTime"})
        for (bool desc : {true, false})
            for (QString scene : {"all", "transcribe"})
                for (QString user : {"", "u1"})
                    for (QString keyword : {"", "P1"}) {
                        // 3 sorts × 2 directions × 2 scenes × 2 users × 2 keywords gives 48 page
                        // queries, each checked.
                        ProjectQuery q = ProjectQueries::page(keyword, desc, 0, sort, scene, user, 20);
                        auto s = reader.prepare("EXPLAIN QUERY PLAN " + q.sql);
                        // The plan is taken with the same bound values the store would use.
                        q.bindTo(s);
                        QString plan;
                        while (s.step()) plan += s.columnText(3) + "; ";
                        EXPECT_FALSE(plan.contains("TEMP B-TREE")) << q.sql << "\n" << plan.toStdString();
                    }
}

// The project is updated after insertion with a microsecond createTime. The last project is
// deleted and the database reopened. The next insert still gets last.id + 1, so a freed id is not
// handed out again.
TEST_F(StoreTest, RecordsSurviveARestartAndIdsAreNeverReused) {
    ProjectInfo p = newProject("周会");
    p.srcLanguage = "zh";
    p.transferSpeedBps = 77;
    DatabaseUtil::insertProject(p);
    p.createTime = Timestamp::fromMicros(1740791107250431);  // microseconds are kept
    DatabaseUtil::updateProject(p);
    ProjectInfo last = stored(newProject("last"));
    EXPECT_EQ(last.id, p.id + 1);
    DatabaseUtil::deleteProject(last.id);
    reopen();

    auto read = DatabaseUtil::findProjectById(p.id);
    ASSERT_TRUE(read);
    // The whole record is compared through its JSON, so every stored field must come back
    // unchanged.
    EXPECT_EQ(dumpJson(read->toJson()), dumpJson(p.toJson()));
    EXPECT_EQ(read->createTime.micros, 1740791107250431);
    EXPECT_EQ(read->transLanguage, std::nullopt);
    EXPECT_EQ(stored(newProject("next")).id, last.id + 1);
    EXPECT_EQ(DatabaseUtil::findProjectById(last.id), std::nullopt);
    // Calling initDatabase on an already open database still returns a value.
    EXPECT_TRUE(DatabaseUtil::initDatabase().has_value());  // already open
}

// Saving a stale copy must not overwrite fields written elsewhere in between.
TEST_F(StoreTest, SavesWriteOnlyWhatTheCallerChanged) {
    ProjectInfo saved = stored(newProject("p"));
    ProjectInfo screenCopy = *DatabaseUtil::findProjectById(saved.id);
    ProjectInfo otherCopy = screenCopy;

    // The recorder link writes the transfer state while a screen holds an older copy.
    DatabaseUtil::updateProjectAttributes(saved.id, {.transferPercent = 40, .transferProgress = 1});
    DatabaseUtil::updateProjectAttributes(saved.id, {.transferProgress = 2});
    // An update for a missing id is ignored without an error.
    DatabaseUtil::updateProjectAttributes(saved.id + 100, {.transferProgress = 2});  // no such project
    screenCopy.summary = "总结";
    screenCopy.complete = true;
    // This copy predates the transfer writes, yet the row keeps progress 2, percent 40 and speed 0
    // afterwards.
    DatabaseUtil::updateProject(screenCopy);

    // Two copies each add a WAV file: both sizes count.
    FileInfo wav1, wav2;
    wav1.audioType = wav2.audioType = "mono_wav";
    wav1.fileType = wav2.fileType = "audio";
    wav1.size = 100;
    wav2.size = 50;
    DatabaseUtil::insertFileInfo(screenCopy, wav1);
    // Each insert adds its file's size to the stored total and writes that total back into the
    // copy passed in: 100 + 50 = 150.
    DatabaseUtil::insertFileInfo(otherCopy, wav2);
    EXPECT_EQ(otherCopy.size, 150);

    auto row = DatabaseUtil::findProjectById(saved.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->transferProgress, 2);
    EXPECT_EQ(row->transferPercent, 40);
    EXPECT_EQ(row->transferSpeedBps, 0);
    EXPECT_EQ(row->summary, "总结");
    EXPECT_TRUE(row->complete);
    EXPECT_EQ(row->size, 150);
    EXPECT_EQ(row->getFilesList().size(), 2);
}

// Deleting twice succeeds both times. Later saves do not bring the row or its files back.
TEST_F(StoreTest, ADeletedProjectStaysDeleted) {
    ProjectInfo p = stored(newProject("p"));
    FileInfo row;
    row.projectInfoId = p.id;
    row.fileType = "audio";
    row.audioType = "mono_opus";
    DatabaseUtil::insertFileInfo(p, row);
    EXPECT_TRUE(store_test::awaited(DatabaseUtil::deleteProject(p.id)));
    EXPECT_TRUE(store_test::awaited(DatabaseUtil::deleteProject(p.id)));  // again: nothing there, still true
    EXPECT_TRUE(DatabaseUtil::findByProjectInfoId(p.id).isEmpty());

    p.summary = "late save";
    DatabaseUtil::updateProject(p);
    DatabaseUtil::updateLatestOpenTimeProject(p);
    FileInfo late;
    late.projectInfoId = p.id;
    // Attaching a file to a deleted project throws DatabaseError and leaves the file's id
    // unassigned.
    EXPECT_THROW(DatabaseUtil::insertFileInfo(p, late), DatabaseError);
    EXPECT_EQ(late.id, kAutoIncrementId);
    EXPECT_EQ(DatabaseUtil::findProjectById(p.id), std::nullopt);
    EXPECT_TRUE(DatabaseUtil::findByProjectInfoId(p.id).isEmpty());
    EXPECT_EQ(DatabaseUtil::getTotalProjectNum("", "all"), 0);
}

// The search ignores the logged-in user: u2's project "b" is found while "u1" is set.
TEST_F(StoreTest, TransferringProjectsOfEveryUserAreFound) {
    ProjectInfo a = stored(newProject("a", "transcribe", "u1"));
    ProjectInfo b = stored(newProject("b", "transcribe", "u2"));
    stored(newProject("c", "transcribe", "u1"));
    DatabaseUtil::updateProjectAttributes(a.id, {.transferProgress = 1});
    DatabaseUtil::updateProjectAttributes(b.id, {.transferProgress = 1});
    UserInfo::instance().userId = "u1";
    EXPECT_EQ(names(DatabaseUtil::findProjectsByTransferProgress()), (std::vector<QString>{"a", "b"}));
}

TEST_F(StoreTest, TheNextTaskIsThePendingOneWithTheSmallestOrder) {
    // "order" is quoted because ORDER is an SQL keyword. The task with order 1 is already
    // processing, so the first pending pick is order 2, project 11.
    rawExec(databaseFile(),
            R"(INSERT INTO TransTask (createTime, "order", projectId, status, userId) VALUES
               (1, 5, 10, 'pending', 'u'), (2, 2, 11, 'pending', 'u'), (3, 9, 12, 'pending', 'u'),
               (4, 1, 13, 'processing', 'u'))");
    auto next = DatabaseUtil::getNextTransTask();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->projectId, 11);
    // Once project 11 is processing, the smallest pending order is 5, project 10. Marking the
    // unknown id 999 changes nothing.
    DatabaseUtil::updateTransTaskStatus(next->id, "processing");
    DatabaseUtil::updateTransTaskStatus(999, "failed");
    EXPECT_EQ(DatabaseUtil::getNextTransTask()->projectId, 10);
    DatabaseUtil::removeTransTask(DatabaseUtil::getNextTransTask()->id);
    EXPECT_EQ(DatabaseUtil::getNextTransTask()->projectId, 12);
    DatabaseUtil::removeTransTask(DatabaseUtil::getNextTransTask()->id);
    EXPECT_EQ(DatabaseUtil::getNextTransTask(), std::nullopt);
}

TEST_F(StoreTest, AWatchDeliversAtOnceAfterEachChangeAndEndsWhenTheRowGoes) {
    ProjectInfo p = stored(newProject("watched"));
    ProjectInfo other = stored(newProject("other"));
    auto watch = DatabaseUtil::watchProjectById(p.id);
    QList<ProjectInfo> seen;
    QObject::connect(watch.get(), &ProjectWatch::projectChanged, [&](const ProjectInfo& row) { seen << row; });
    QSignalSpy ended(watch.get(), &ProjectWatch::ended);

    // The first delivery carries the current row without any change being made.
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0].fileName, "watched");

    p.summary = "changed";
    DatabaseUtil::updateProject(p);
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].summary, "changed");
    DatabaseUtil::updateProjectAttributes(p.id, {.transferPercent = 70});
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2].transferPercent, 70);

    // The update to another row must not add to seen, as the count of 3 checked below shows.
    DatabaseUtil::updateProject(other);  // another row: nothing for this watch
    DatabaseUtil::deleteProject(p.id);
    ASSERT_TRUE(testing_support::waitUntil([&] { return ended.size() == 1; }));
    // Once the watch has ended, later updates to that id deliver nothing.
    DatabaseUtil::updateProjectAttributes(p.id, {.transferPercent = 80});
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 3);
    EXPECT_TRUE(watch->isEnded());

    // A watch dropped before its first delivery delivers nothing and leaves nothing behind.
    auto dropped = DatabaseUtil::watchProjectById(other.id);
    dropped.reset();
    QCoreApplication::processEvents();
}

// Deleting a project succeeds and removes its row even when its folder must be kept.
TEST_F(StoreTest, DeleteRemovesOnlyFoldersInsideTheProjectRoot) {
    QTemporaryDir outside;
    QDir().mkpath(outside.filePath("keep"));
    QDir().mkpath(fileRoot() + "/2025/03/01/inside");
    // The link lies inside the root but points outside it. Deleting through it must not remove the
    // outside folder.
    QFile::link(outside.filePath("keep"), fileRoot() + "/2025/03/01/link");

    struct Case {
        QString path;
        QString probe;  // must still exist afterwards, or "" when the folder must be gone
    };
    // A path climbing out of the root with "..", the root itself, a relative name and an empty
    // path must all leave folders in place.
    const Case cases[] = {
        {fileRoot() + "/2025/03/01/inside", ""},
        {outside.filePath("keep"), outside.filePath("keep")},
        {fileRoot() + "/2025/03/01/../../../../..", support_},
        {fileRoot(), fileRoot()},
        {fileRoot() + "/2025/03/01/link", outside.filePath("keep")},
        {"file", fileRoot()},
        {"", fileRoot()},
    };
    for (const Case& c : cases) {
        ProjectInfo p = newProject("p");
        p.path = c.path;
        DatabaseUtil::insertProject(p);
        EXPECT_TRUE(store_test::awaited(DatabaseUtil::deleteProject(p.id)));
        EXPECT_EQ(DatabaseUtil::findProjectById(p.id), std::nullopt) << c.path.toStdString();
        if (c.probe.isEmpty())
            EXPECT_FALSE(FileUtil::pathExists(c.path)) << c.path.toStdString();
        else
            EXPECT_TRUE(QFileInfo(c.probe).isDir()) << c.path.toStdString();
    }
}

}  // namespace
