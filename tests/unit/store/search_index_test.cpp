// The project list's index in memory: the same pages and counts as the store's SQL on tricky
// texts, kept in step with every write, and its byte search against memmem.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <random>

#include "store/database_schema.h"
#include "store/project_queries.h"
#include "store/project_search_index.h"
#include "store_fixture.h"

using namespace app;
using store_test::newProject;
using store_test::rawExec;
using store_test::StoreTest;

namespace {

// Builds a project with newProject, sets its soft-delete flag, writes it through the store and
// returns the local copy, which later steps edit and pass back to updateProject.
ProjectInfo stored(const QString& name, const QString& summary, const QString& scene, const QString& userId,
                   bool deleted = false) {
    ProjectInfo p = newProject(name, scene, userId, summary);
    p.deleted = deleted;
    DatabaseUtil::insertProject(p);
    return p;
}

// Runs the store's own page SQL for the same arguments as the index and collects the first column
// of each row in the order SQL returns them, so the index's page can be compared with it element
// by element.
std::vector<int64_t> sqlPage(SqliteDatabase& db, const QString& keyword, bool desc, int64_t offset, const QString& sort,
                             const QString& scene, const QString& user, int pageSize) {
    ProjectQuery q = ProjectQueries::page(keyword, desc, offset, sort, scene, user, pageSize);
    auto s = db.prepare(q.sql);
    q.bindTo(s);
    std::vector<int64_t> ids;
    while (s.step()) ids.push_back(s.columnInt(0));
    return ids;
}

// Gives the SQL answer that index.count is checked against, using the same keyword, scene and user
// filters.
int64_t sqlCount(SqliteDatabase& db, const QString& keyword, const QString& scene, const QString& user) {
    ProjectQuery q = ProjectQueries::count(keyword, scene, user);
    auto s = db.prepare(q.sql);
    q.bindTo(s);
    return s.scalarInt();
}

TEST_F(StoreTest, TheIndexAnswersAsTheSqlDoesOnTrickyTexts) {
    // Few distinct times, so the id decides the order of many rows.
    auto t = std::make_shared<int>(0);
    // Each call adds one to a shared counter and divides by seven, so calls 1 to 6 read second
    // 1700000000 and calls 7 to 13 read the next second.
    Clock::setOverride([t] { return QDateTime::fromSecsSinceEpoch(1700000000 + (++*t / 7)); });
    const char* const names[] = {"Weekly SYNC", "weekly sync 2", "Straße Plan", "STRASSE",   "ΣΊΣΥΦΟΣ",
                                 "σίσυφος",     "预算会议",      "会议纪要 A",  "100%_done", "100 done",
                                 "a_b",         "🎉 Party",       "party 🎉🎉",    "İstanbul",  "ﬁle ﬁx",
                                 "FILE",        "Ǆemal",         "ǆ",           "",          "   "};
    const char* const summaries[] = {"budget", "讨论 Weekly 计划", "50% off", "", "ß", "_under_", "🎉",
                                     "ΣΑΣ",    "会议 notes",       "İ dotted"};
    const char* const scenes[] = {"transcribe", "translation", "Transcribe"};
    const char* const users[] = {"u1", "u2", ""};
    int i = 0;
    // 20 names times 3 copies make 60 rows, with i running from 0 to 59. For i = 5 the row is
    // named "weekly sync 2", with summary "_under_", scene "Transcribe" and user "u2" (5 % 4 = 1,
    // and 1 % 3 = 1), and it is soft-deleted because 5 % 11 == 5; rows 16, 27, 38 and 49 are
    // soft-deleted as well.
    for (const char* name : names)
        for (int copy = 0; copy < 3; ++copy, ++i)
            stored(QString::fromUtf8(name), QString::fromUtf8(summaries[i % 10]), scenes[i % 3], users[i % 4 % 3],
                   i % 11 == 5);

    // A separate connection, with the store's functions registered before the index loads from it
    // and before the comparison SQL runs on it.
    SqliteDatabase reader;
    reader.open(databaseFile());
    DatabaseSchema::registerFunctions(reader);
    ProjectSearchIndex index;
    index.load(reader);

    const char* const keywords[] = {"",     "weekly", "WEEKLY", "ß", "ss",  "STRASSE", "σ", "ς",  "Σ",
                                    "会议", "计划",   "%",      "_", "0%_", "%_d",     "🎉", "🎉🎉", "y 🎉",
                                    "İ",    "i",      "FI",     "ﬁ", "ǅ",   "e",       " ", "zz", "a_b "};
    int compared = 0;
    for (const char* keywordUtf8 : keywords) {
        const QString keyword = QString::fromUtf8(keywordUtf8);
        // The filters include values that no row carries ("none" and "nobody") and the empty user,
        // so the empty result has to agree too.
        for (QString scene : {"all", "transcribe", "Transcribe", "none"})
            for (QString user : {"", "u1", "u2", "nobody"}) {
                const std::string label =
                    std::string(keywordUtf8) + "/" + scene.toStdString() + "/" + user.toStdString();
                EXPECT_EQ(index.count({keyword, scene, user}), sqlCount(reader, keyword, scene, user)) << label;
                for (QString sort : {"createTime", "updateTime", "lastOpenTime"})
                    for (bool desc : {true, false})
                        for (int64_t offset : {0, 3, 20, -1}) {
                            // The offsets include -1, and 20 goes past most of the filtered sets,
                            // so out-of-range paging has to agree with SQL as well.
                            EXPECT_EQ(index.page({keyword, scene, user}, desc, offset, sort, 7),
                                      sqlPage(reader, keyword, desc, offset, sort, scene, user, 7))
                                << label << " " << sort.toStdString() << desc << " " << offset;
                            ++compared;
                        }
            }
    }
    // 27 keywords, 4 scenes, 4 users, 3 sorts, 2 directions and 4 offsets give 10368 comparisons;
    // the bound guards against the loops silently running empty.
    EXPECT_GT(compared, 1000);
    // The fixture has matches for the tricky keywords at all.
    EXPECT_EQ(index.count({"%", "all", ""}), sqlCount(reader, "%", "all", ""));
    EXPECT_GT(index.count({"ss", "all", ""}), 0);
    EXPECT_GT(index.count({"🎉", "all", ""}), 0);
    EXPECT_GT(index.count({"会议", "all", ""}), 0);
}

TEST_F(StoreTest, TheIndexFollowsEveryWriteOfTheStoreAndOfOtherConnections) {
    ProjectInfo a = stored("Alpha", "first summary", "transcribe", "");
    ProjectInfo b = stored("Beta", "", "translation", "");
    // Counts over every scene; listed returns file names newest-updated first, from offset 0.
    auto count = [](const QString& keyword) { return DatabaseUtil::getTotalProjectNum(keyword, "all"); };
    auto listed = [](const QString& keyword) {
        QStringList names;
        for (const ProjectInfo& p : DatabaseUtil::searchProjects(keyword, true, 0, "updateTime", "all"))
            names << p.fileName;
        return names;
    };
    EXPECT_EQ(count(""), 2);
    EXPECT_EQ(count("summary"), 1);
    // Baseline for the full-reload counter; the check after the steps requires that the store's
    // own writes left it unchanged.
    const int loadsAtStart = ProjectSearchIndex::storeLoads();

    // One write and what the search must show right after it: the count for the keyword and the
    // matching names in listing order.
    struct Step {
        const char* what;
        std::function<void()> write;
        const char* keyword;
        int64_t counted;
        QStringList names;
    };
    const Step steps[] = {
        {"rename",
         [&] {
             a.fileName = "Gamma";
             DatabaseUtil::updateProject(a);
         },
         "GAMMA",
         1,
         {"Gamma"}},
        {"old name gone", [] {}, "alpha", 0, {}},
        {"summary",
         [&] {
             b.summary = "Zeta notes";
             DatabaseUtil::updateProject(b);
         },
         "zeta",
         1,
         {}},
        {"insert", [] { stored("Gamma Two", "", "transcribe", ""); }, "gamma", 2, {"Gamma Two", "Gamma"}},
        {"delete", [&] { DatabaseUtil::deleteProject(a.id); }, "gamma", 1, {"Gamma Two"}},
        {"soft delete",
         [&] {
             b.deleted = true;
             DatabaseUtil::updateProject(b);
         },
         "zeta",
         0,
         {}},
    };
    // The steps run in order and build on each other: the rename makes "alpha" stop matching, and
    // the delete removes the renamed row.
    for (const Step& step : steps) {
        step.write();
        EXPECT_EQ(count(step.keyword), step.counted) << step.what;
        EXPECT_EQ(listed(step.keyword), step.names) << step.what;
    }
    // A checkpoint from the checkpointer's connection changes no row; the log starts over at the
    // next commit.
    rawExec(databaseFile(), "PRAGMA wal_checkpoint(PASSIVE)");
    // This insert is the first commit after the checkpoint, and it must still show up in the
    // count.
    stored("Delta", "", "transcribe", "");
    EXPECT_EQ(count("delta"), 1);
    // The store's own commits are followed row by row, never by reading everything again.
    EXPECT_EQ(ProjectSearchIndex::storeLoads(), loadsAtStart);

    // Another connection's write is noticed and read.
    rawExec(databaseFile(),
            "UPDATE ProjectInfo SET fileName = 'Omega', fileNameFolded = 'omega' WHERE fileName = 'Gamma Two'");
    EXPECT_EQ(count("omega"), 1);
    EXPECT_EQ(listed("OMEGA"), QStringList{"Omega"});
    EXPECT_EQ(count("gamma"), 0);
    // A delete of every row from another connection has to empty the index.
    rawExec(databaseFile(), "DELETE FROM ProjectInfo");
    EXPECT_EQ(count(""), 0);
}

TEST(ContainsBytes, AgreesWithMemmemAtEveryPosition) {
    // A fixed seed makes every round, and any failure message, reproducible.
    std::mt19937 rng(7);
    // A small alphabet gives many near misses; lengths cross the sixteen-byte steps.
    auto text = [&](size_t n) {
        std::string s(n, 'a');
        // Two of the four bytes have the high bit set, so byte comparisons that treat char as
        // signed would go wrong here.
        for (char& c : s) c = "ab\xE4\xFF"[rng() % 4];
        return s;
    };
    int hits = 0;
    // 71 hay lengths, 21 needle lengths and 12 rounds give 17892 comparisons, including empty hays
    // and empty needles.
    for (size_t hayLength = 0; hayLength <= 70; ++hayLength)
        for (size_t needleLength = 0; needleLength <= 20; ++needleLength)
            for (int round = 0; round < 12; ++round) {
                const std::string hay = text(hayLength);
                std::string needle = text(needleLength);
                // Half the needles are cut from the text, at any place including its very end.
                if (round % 2 && needleLength <= hayLength)
                    needle = hay.substr(rng() % (hayLength - needleLength + 1), needleLength);
                // memmem is the reference for every case, the empty needle included, and
                // containsBytes must give the same answer.
                const bool expected = memmem(hay.data(), hay.size(), needle.data(), needle.size()) != nullptr;
                hits += expected;
                ASSERT_EQ(containsBytes(hay.data(), hay.size(), needle.data(), needle.size()), expected)
                    << hayLength << " " << needleLength << " " << round;
            }
    // Guards that matches make up a large share of the sample, not only misses.
    EXPECT_GT(hits, 5000);
}

}  // namespace

TEST_F(StoreTest, AnEarlierFileLosesItsFoldedSummariesAndKeepsItsRows) {
    // The shape of earlier files: a folded copy of every summary, with an index over both texts.
    DatabaseUtil::closeForTest();
    // Recreates the table in its older shape, with both folded columns and the combined index, and
    // adds one row with id 7 whose summary differs from its folded copy only in case.
    rawExec(databaseFile(), R"sql(
        DROP TABLE ProjectInfo;
        CREATE TABLE "ProjectInfo" ("id" INTEGER PRIMARY KEY AUTOINCREMENT, "complete" INTEGER NOT NULL,
            "createTime" INTEGER NOT NULL, "deleted" INTEGER NOT NULL, "duration" INTEGER NOT NULL,
            "fileId" TEXT NOT NULL, "fileName" TEXT NOT NULL, "lastOpenTime" INTEGER NOT NULL,
            "mode" TEXT NOT NULL, "orderId" TEXT NOT NULL, "path" TEXT NOT NULL, "projectId" TEXT NOT NULL,
            "scene" TEXT NOT NULL, "size" INTEGER NOT NULL, "sn" TEXT NOT NULL, "srcLanguage" TEXT,
            "summary" TEXT NOT NULL, "transLanguage" TEXT, "transProgress" INTEGER NOT NULL,
            "transferPercent" INTEGER NOT NULL, "transferProgress" INTEGER NOT NULL,
            "transferSpeedBps" INTEGER NOT NULL, "updateTime" INTEGER NOT NULL, "userId" TEXT NOT NULL,
            "fileNameFolded" TEXT NOT NULL, "summaryFolded" TEXT NOT NULL);
        CREATE INDEX "ProjectInfo_count_text"
            ON "ProjectInfo" ("deleted", "userId", "scene", "fileNameFolded", "summaryFolded");
        INSERT INTO ProjectInfo VALUES (7, 1, 1, 0, 0, 'f', 'Old', 1, 'meeting', '', '/nowhere/Old', '',
            'transcribe', 0, '', NULL, 'Kept NOTES', NULL, 0, 0, 0, 0, 1, '', 'old', 'kept notes');
    )sql");
    // Reopening runs the store's opening of this file; the checks below expect the folded summary
    // and its index to be gone afterwards.
    reopen();
    // "notes" matches only the summary "Kept NOTES", so the summary is still searched after its
    // folded copy is dropped.
    EXPECT_EQ(DatabaseUtil::getTotalProjectNum("notes", "all"), 1);
    ASSERT_TRUE(DatabaseUtil::findProjectById(7));
    EXPECT_EQ(DatabaseUtil::findProjectById(7)->summary, "Kept NOTES");
    stored("New", "More notes", "transcribe", "");
    // The upper-case keyword matches both the old row and the new one.
    EXPECT_EQ(DatabaseUtil::getTotalProjectNum("NOTES", "all"), 2);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile().toUtf8().constData(), &db), SQLITE_OK);
    // Reports whether the query gives at least one row; the checks below rely on this to see that
    // the column and the index are absent.
    auto exists = [db](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        return found;
    };
    EXPECT_FALSE(exists("SELECT 1 FROM pragma_table_info('ProjectInfo') WHERE name = 'summaryFolded'"));
    EXPECT_FALSE(exists("SELECT 1 FROM sqlite_master WHERE name = 'ProjectInfo_count_text'"));
    sqlite3_close(db);
}

TEST(FoldCaseUtf8, FoldsEveryCodePointAsTheStoreDoes) {
    // One cache shared by every call below, so the long loop and the texts go through the same
    // memo.
    std::unordered_map<char32_t, std::string> memo;
    // The reference is the store's QString folding, with its result turned back into UTF-8 for
    // comparison.
    auto general = [](const std::string& utf8) {
        return DatabaseSchema::foldCase(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).toStdString();
    };
    int differing = 0;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values and cannot be encoded on their own, so they are
        // skipped.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string one = QString::fromUcs4(&c, 1).toStdString();
        const std::string expected = general(one);
        differing += expected != one;
        // ASSERT stops at the first code point that differs and prints it in hex.
        ASSERT_EQ(foldCaseUtf8(one, memo), expected) << std::hex << uint32_t(c);
    }
    EXPECT_GT(differing, 1000);  // the table does fold
    // Texts: mixed scripts, and malformed bytes (truncated, overlong, surrogate, past U+10FFFF, stray
    // continuation), which the store reads as replacement characters.
    const char* const texts[] = {"Weekly SYNC 会议 ΣΑΣ İ ǅ ﬁ ß 🎉 ＡＢ",
                                 "\xEF\xBB\xBF"
                                 "BOM first",
                                 "cut \xE4\xBC",
                                 "overlong \xC0\xAF and \xE0\x80\xAF",
                                 "surrogate \xED\xA0\x80 X",
                                 "past \xF4\x90\x80\x80 X",
                                 "stray \x80\xBF X",
                                 "\xFF\xFE Z",
                                 ""};
    // Whole texts, including malformed bytes and the empty string, must fold exactly as the
    // reference does.
    for (const char* text : texts) EXPECT_EQ(foldCaseUtf8(text, memo), general(text)) << text;
}
