// Record values: JSON maps for log lines, the size rule and project equality.
#include <gtest/gtest.h>

#include <unordered_set>

#include "models/json_values.h"
#include "models/project_info.h"
#include "models/trans_task.h"
#include "store_fixture.h"

using namespace app;

namespace {

// 2025-03-01 09:05:07.250431 in Shanghai.
constexpr int64_t kMorning = 1740791107250431;

TEST(RecordsTest, ProjectJsonHasFixedKeyOrderAndMillisecondsRoundedDown) {
    ProjectInfo p;
    p.id = 7;
    p.userId = "u1";
    p.fileName = "周会 notes";
    p.summary = "总结";
    p.fileId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    p.path = "/data/file/2025/03/01/x";
    p.size = 1280044;
    p.duration = 40000;
    p.scene = "translation";
    p.mode = "meeting";
    p.transferProgress = -1;
    p.transferPercent = 35;
    p.transferSpeedBps = 9000;
    p.srcLanguage = "zh";
    p.complete = true;
    p.createTime = Timestamp::fromMicros(kMorning);
    p.updateTime = Timestamp::fromMicros(-1500);  // before the epoch: -1.5 ms rounds to -2
    p.lastOpenTime = Timestamp::fromMicros(kMorning + 999);
    // Keys come in a fixed order, and unset strings such as orderId appear as "". Times are
    // milliseconds rounded down: 1740791107250431 µs becomes 1740791107250, −1500 µs becomes −2
    // (floored, not −1), and +999 µs gives …251431 µs, which is 251 ms.
    EXPECT_EQ(dumpJson(p.toJson()),
              R"({"id":7,"userId":"u1","fileName":"周会 notes","summary":"总结","orderId":"","projectId":"",)"
              R"("fileId":"0f8fad5b-d9cb-469f-a165-70867728950e","path":"/data/file/2025/03/01/x","sn":"",)"
              R"("size":1280044,"duration":40000,"scene":"translation","mode":"meeting","transProgress":0,)"
              R"("transferProgress":-1,"transferPercent":35,"transferSpeedBps":9000,"srcLanguage":"zh",)"
              R"("transLanguage":null,"deleted":false,"complete":true,"createTime":1740791107250,)"
              R"("updateTime":-2,"lastOpenTime":1740791107251})");
}

TEST(RecordsTest, FileAndTaskJsonUseLocalIsoTimes) {
    store_test::useShanghaiTime();
    FileInfo f;
    f.id = 3;
    f.projectInfoId = 7;
    f.userId = "u1";
    f.fileName = "a_ast_original.json";
    f.filePath = "/p/a_ast_original.json";
    f.size = 12;
    f.fileType = "json";
    f.audioType = "";
    f.jsonType = "ast_original";
    f.createTime = Timestamp::fromMicros(kMorning);
    f.updateTime = Timestamp::fromMicros(kMorning - 431);
    // Times are local ISO strings. createTime keeps all six fractional digits, .250431, while
    // kMorning − 431 ends on a whole millisecond and prints as .250. Unset objectId and duration
    // print as null.
    EXPECT_EQ(dumpJson(f.toJson()),
              R"({"id":3,"projectInfoId":7,"userId":"u1","sn":"","fileName":"a_ast_original.json",)"
              R"("filePath":"/p/a_ast_original.json","objectId":null,"size":12,"duration":null,"fileType":"json",)"
              R"("audioType":"","jsonType":"ast_original","createTime":"2025-03-01T09:05:07.250431",)"
              R"("updateTime":"2025-03-01T09:05:07.250"})");

    TransTask t;
    t.id = 4;
    t.status = "pending";
    t.projectId = 7;
    t.userId = "u1";
    t.order = 2;
    t.createTime = Timestamp::fromMicros(kMorning - 250431);
    // kMorning − 250431 lands on a whole second, and it still prints three fractional digits,
    // ".000".
    EXPECT_EQ(
        dumpJson(t.toJson()),
        R"({"id":4,"status":"pending","projectId":7,"userId":"u1","createTime":"2025-03-01T09:05:07.000","order":2})");
}

TEST(RecordsTest, OnlyMonoWavRowsGrowTheProjectSize) {
    struct Case {
        std::optional<QString> audioType;
        int64_t size;
        int64_t growth;
    };
    // Only the exact, case-sensitive "mono_wav" adds the row's size. "MONO_WAV", "", nullopt and
    // "mono_opus" add 0, and every row is still appended to files.
    const Case cases[] = {
        {QString("mono_wav"), 1280044, 1280044},
        {QString("mono_opus"), 4000, 0},
        {QString(""), 500, 0},
        {std::nullopt, 500, 0},
        {QString("MONO_WAV"), 500, 0},
    };
    for (const Case& c : cases) {
        ProjectInfo p;
        p.size = 10;
        FileInfo f;
        f.audioType = c.audioType;
        f.size = c.size;
        p.insertFile(f);
        EXPECT_EQ(p.size, 10 + c.growth) << c.audioType.value_or("null").toStdString();
        EXPECT_EQ(p.files.size(), 1);
    }
}

TEST(RecordsTest, ProjectsAreEqualByIdAndHashAlike) {
    ProjectInfo a, b;
    // Projects compare by id alone; two default-constructed projects share the same default id, so
    // they are equal.
    EXPECT_EQ(a, b);  // both still carry the marker id
    a.id = 1;
    b.id = 1;
    b.fileName = "other";
    EXPECT_EQ(a, b);
    b.id = 2;
    EXPECT_NE(a, b);
    // The set holds two projects, for ids 1 and 2. A fresh project with id 1 is found exactly
    // once, so hashing agrees with id equality.
    std::unordered_set<ProjectInfo> set{a, b};
    ProjectInfo c;
    c.id = 1;
    EXPECT_EQ(set.count(c), 1u);
}

}  // namespace
