// Transcript documents: the JSON form of segments and how document files are read.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "models/json_values.h"
#include "models/struct/segment.h"
#include "utils/file_util.h"

using namespace app;
using Json = nlohmann::ordered_json;

namespace {

Attribute fullAttribute() {
    return Attribute{.isFinal = false,
                     .shorthandStart = 10,
                     .shorthandEnd = 20,
                     .shorthandLanguage = "cn",
                     .shorthandRoleId = "r1",
                     .shorthandRole = "甲",
                     .shorthandType = "1",
                     .custom = "c",
                     .flag = "f",
                     .header = 1,
                     .bold = true,
                     .link = "l",
                     .size = "s",
                     .list = "li",
                     .color = "#0571E7",
                     .background = "b",
                     .script = "sc",
                     .indent = 2,
                     .direction = "rtl",
                     .codeBlock = "cb",
                     .font = "fo",
                     .code = "co",
                     .italic = false,
                     .align = "a",
                     .strike = true,
                     .blockquote = false,
                     .ocrBlock = true,
                     .disable = false,
                     .underline = true,
                     .range = "ra",
                     .action = "ac"};
}

TEST(TranscriptTest, AttributeKeysComeInFixedOrderWithoutNulls) {
    EXPECT_EQ(dumpJson(Attribute{.isFinal = true}.toJson()), R"({"is-final":true})");
    EXPECT_EQ(dumpJson(fullAttribute().toJson()),
              R"({"shorthand-start":10,"shorthand-end":20,"shorthand-language":"cn","shorthand-roleId":"r1",)"
              R"("shorthand-role":"甲","shorthand-type":"1","shorthand-custom":"c","shorthand-flag":"f","header":1,)"
              R"("bold":true,"link":"l","size":"s","list":"li","color":"#0571E7","background":"b","script":"sc",)"
              R"("indent":2,"direction":"rtl","code-block":"cb","font":"fo","code":"co","italic":false,"align":"a",)"
              R"("strike":true,"blockquote":false,"ocr-block":true,"disable":false,"underline":true,"range":"ra",)"
              R"("action":"ac","is-final":false})");
}

TEST(TranscriptTest, DocumentIsCompactUtf8AndRoundTrips) {
    QList<Segment> segments{
        {QString("你好 \"world\"\n"),
         Attribute{.isFinal = true, .shorthandStart = 0, .shorthandEnd = 1520, .color = "#00040A"}},
        {std::nullopt, Attribute{.isFinal = true}},
        {QString("\t😀 ok"), fullAttribute()},
    };
    QByteArray text = Segment::encodeDocument(segments);
    EXPECT_TRUE(text.startsWith(
        R"([{"insert":"你好 \"world\"\n","attributes":{"shorthand-start":0,"shorthand-end":1520,"color":"#00040A","is-final":true}},)"
        R"({"attributes":{"is-final":true}},{"insert":"\t😀 ok","attributes":{"shorthand-start":10,)"))
        << text.toStdString();
    EXPECT_EQ(Segment::decodeDocument(text), segments);
    EXPECT_EQ(Segment::encodeDocument({}), "[]");

    // The document is exactly the compact form of the segments' maps, escapes included.
    segments.append(
        {QString("ctl\x01\x1f\x7f\b\f\r \\ / ") + QChar(0xD800) + "é", Attribute{.isFinal = false, .header = -5}});
    Json maps = Json::array();
    for (const Segment& s : segments) maps.push_back(s.toJson());
    EXPECT_EQ(Segment::encodeDocument(segments).toStdString(), dumpJson(maps));
}

TEST(TranscriptTest, IntegerKeysKeepTheWholePartOfAnyNumberThatFits) {
    struct Case {
        const char* json;
        std::optional<int64_t> start;  // nothing: the attribute is refused
    };
    const Case cases[] = {
        {R"({"shorthand-start":1520.0,"is-final":true})", 1520},
        {R"({"shorthand-start":1520.9,"is-final":true})", 1520},
        {R"({"shorthand-start":-3.7,"is-final":true})", -3},
        {R"({"shorthand-start":9223372036854775807,"is-final":true})", INT64_MAX},
        {R"({"shorthand-start":null,"is-final":true})", std::nullopt},
        {R"({"shorthand-start":18446744073709551615,"is-final":true})", std::nullopt},
        {R"({"shorthand-start":1e300,"is-final":true})", std::nullopt},
        {R"({"shorthand-start":"12","is-final":true})", std::nullopt},
    };
    for (const Case& c : cases) {
        Json json = Json::parse(c.json);
        bool isNull = json["shorthand-start"].is_null();
        if (c.start || isNull) {
            EXPECT_EQ(Attribute::fromJson(json).shorthandStart, c.start) << c.json;
        } else {
            EXPECT_THROW(Attribute::fromJson(json), TranscriptFormatError) << c.json;
        }
    }
}

TEST(TranscriptTest, MalformedFilesReadAsEmptyAndBadBytesAreReplaced) {
    QTemporaryDir dir;
    auto write = [&](const QByteArray& bytes) {
        QString path = dir.filePath("doc.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    };
    const char* malformed[] = {
        "",
        "not json",
        R"({"insert":"a","attributes":{"is-final":true}})",                   // an object, not an array
        R"([1])",                                                             // not maps
        R"([{"insert":"a","attributes":{"is-final":true}},{"insert":"b"}])",  // no attributes
        R"([{"insert":"a","attributes":{"shorthand-start":1}}])",             // no is-final
        R"([{"insert":"a","attributes":{"is-final":"true"}}])",
        R"([{"insert":"a","attributes":{"is-final":true,"bold":"yes"}}])",
        R"([{"insert":5,"attributes":{"is-final":true}}])",
        R"([{"insert":"a","attributes":null}])",
    };
    for (const char* text : malformed) EXPECT_TRUE(FileUtil::readJsonFile(write(text)).isEmpty()) << text;
    EXPECT_TRUE(FileUtil::readJsonFile(dir.filePath("missing.json")).isEmpty());

    // Unknown keys are ignored; a byte that is not UTF-8 becomes U+FFFD instead of failing.
    QList<Segment> read =
        FileUtil::readJsonFile(write("[{\"insert\":\"a\xff\",\"attributes\":{\"is-final\":false,\"new-key\":[1]}}]"));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].insert, QString("a\uFFFD"));
    EXPECT_FALSE(read[0].attributes.isFinal);
}

}  // namespace
