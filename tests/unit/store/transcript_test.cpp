// Transcript documents: the JSON form of segments and how document files are read.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <random>

#include "models/json_values.h"
#include "models/struct/segment.h"
#include "utils/file_util.h"

using namespace app;
using Json = nlohmann::ordered_json;

namespace {

// Sets every attribute key to a distinct value, so a key that is dropped, renamed or moved in the
// output shows up in the expected text. isFinal is false here, yet the expected JSON below still
// writes is-final, last.
Attribute fullAttribute() {
    // Designated initializers must follow the declaration order of the aggregate's fields, so this
    // list also mirrors that order.
    return Attribute({.isFinal = false,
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
                      .action = "ac"});
}

TEST(TranscriptTest, AttributeKeysComeInFixedOrderWithoutNulls) {
    // With only isFinal set, the output holds just is-final: unset keys are left out rather than
    // written as null.
    EXPECT_EQ(dumpJson(Attribute({.isFinal = true}).toJson()), R"({"is-final":true})");
    // Keys come out in one fixed order with is-final last, and false booleans are still written.
    // custom and flag appear under shorthand- names, and camel-case fields are written with
    // hyphens, as in code-block and ocr-block.
    EXPECT_EQ(dumpJson(fullAttribute().toJson()),
              R"({"shorthand-start":10,"shorthand-end":20,"shorthand-language":"cn","shorthand-roleId":"r1",)"
              R"("shorthand-role":"甲","shorthand-type":"1","shorthand-custom":"c","shorthand-flag":"f","header":1,)"
              R"("bold":true,"link":"l","size":"s","list":"li","color":"#0571E7","background":"b","script":"sc",)"
              R"("indent":2,"direction":"rtl","code-block":"cb","font":"fo","code":"co","italic":false,"align":"a",)"
              R"("strike":true,"blockquote":false,"ocr-block":true,"disable":false,"underline":true,"range":"ra",)"
              R"("action":"ac","is-final":false})");
}

// The set keeps only the values present: edits in any order, across the four kept in place and
// the block behind them, read back in key order, and copies taken on the way stay as they were.
TEST(TranscriptTest, AttributeSetFollowsEditsInAnyOrder) {
    // The fixed seed gives the same 2000 edits on every run, so a step number printed by a failing
    // assertion can be replayed.
    std::mt19937 rng(5);
    // Pairs a copy of the attribute with the JSON expected when the copy was taken, so later edits
    // to the original can be shown not to reach the copy.
    struct Snapshot {
        Attribute attribute;
        std::string json;
    };
    std::vector<Snapshot> snapshots;
    // The reference model holds one optional JSON value per key index; empty means the key is
    // absent.
    std::array<std::optional<Json>, kAttributeKeyCount> model;
    // Builds the expected output from the model in key-index order and then appends is-final. This
    // relies on kAttributeNames following the serialiser's order and on ordered_json keeping
    // insertion order.
    auto expectedJson = [&] {
        Json json = Json::object();
        for (int k = 0; k < kAttributeKeyCount; ++k)
            if (model[k]) json[kAttributeNames[k]] = *model[k];
        json["is-final"] = true;
        return dumpJson(json);
    };
    // isFinal stays true throughout, matching the is-final that expectedJson appends.
    Attribute attribute({.isFinal = true});
    for (int step = 0; step < 2000; ++step) {
        const Attribute before = attribute;
        // kAttributeKinds says which of the three setters the drawn key takes.
        const auto key = AttributeKey(rng() % kAttributeKeyCount);
        // About one step in three clears the key, so keys are removed as well as added over the
        // run.
        const bool clear = rng() % 3 == 0;
        // value is in 0..3. That gives ints -1..2, booleans false or true, and texts 值0..值3. The
        // small ranges mean a step often stores the value the key already holds, which the
        // equality check below relies on.
        const int value = int(rng() % 4);
        switch (kAttributeKinds[int(key)]) {
        case AttributeKind::Int: attribute.setInt(key, clear ? AttributeInt() : AttributeInt(value - 1)); break;
        case AttributeKind::Bool: attribute.setBool(key, clear ? AttributeBool() : AttributeBool(value % 2)); break;
        case AttributeKind::Text:
            attribute.setText(key, clear ? AttributeText() : AttributeText(QString("值%1").arg(value)));
            break;
        }
        // The key's previous model value tells whether this step changed anything.
        const std::optional<Json> old = model[int(key)];
        // Applies the same edit to the model, in the JSON form the output must show.
        if (clear)
            model[int(key)].reset();
        else if (kAttributeKinds[int(key)] == AttributeKind::Text)
            model[int(key)] = "值" + std::to_string(value);
        else if (kAttributeKinds[int(key)] == AttributeKind::Bool)
            model[int(key)] = bool(value % 2);
        else
            model[int(key)] = value - 1;

        // The step number is streamed so the failing edit can be found with the fixed seed.
        ASSERT_EQ(dumpJson(attribute.toJson()), expectedJson()) << step;
        // count() must equal the number of keys present in the model.
        ASSERT_EQ(attribute.count(), std::count_if(model.begin(), model.end(), [](auto& v) { return v.has_value(); }));
        EXPECT_EQ(attribute.has(key), !clear);
        // The set must equal its copy from before the step exactly when the edited key's value is
        // unchanged, e.g. setting a bool that already holds true to true again, or clearing a key
        // that was absent.
        EXPECT_EQ(attribute == before, model[int(key)] == old) << step;
        // Reading back the written JSON must give an equal attribute at every step.
        EXPECT_EQ(Attribute::fromJson(attribute.toJson()), attribute) << step;
        // Steps 0, 97, ..., 1940 take copies, 21 times in all. One copy is copy-constructed and
        // then moved into the vector; the other is copy-assigned onto a default attribute.
        if (step % 97 == 0) {
            Attribute moved = Attribute(attribute);
            Attribute assigned;
            assigned = moved;
            snapshots.push_back({std::move(moved), expectedJson()});
            snapshots.push_back({assigned, expectedJson()});
        }
    }
    // 42 snapshots are taken. Checking for more than ten keeps the loop below from passing with
    // nothing to check.
    ASSERT_GT(snapshots.size(), 10u);
    // Each copy must still give the JSON recorded when it was taken, though the original was
    // edited many times after.
    for (const Snapshot& s : snapshots) EXPECT_EQ(dumpJson(s.attribute.toJson()), s.json);

    // Every key at once, then all of them removed again, last first.
    Attribute full = fullAttribute();
    // fullAttribute sets every key, so the count equals the number of keys.
    EXPECT_EQ(full.count(), kAttributeKeyCount);
    EXPECT_EQ(*full.action(), "ac");
    EXPECT_EQ(full.indent(), 2);
    EXPECT_EQ(full.italic(), false);
    // Removes keys from the highest index down. The emptied set must then equal a
    // default-constructed Attribute, even though fullAttribute set isFinal to false.
    for (int k = kAttributeKeyCount - 1; k >= 0; --k) full.clear(AttributeKey(k));
    EXPECT_EQ(full, Attribute());
}

TEST(TranscriptTest, DocumentIsCompactUtf8AndRoundTrips) {
    // A text with quotes and a newline, a segment with no insert at all, and a tab beside a
    // character outside the 16-bit range.
    QList<Segment> segments{
        {QString("你好 \"world\"\n"),
         Attribute({.isFinal = true, .shorthandStart = 0, .shorthandEnd = 1520, .color = "#00040A"})},
        {std::nullopt, Attribute({.isFinal = true})},
        {QString("\t😀 ok"), fullAttribute()},
    };
    QByteArray text = Segment::encodeDocument(segments);
    EXPECT_TRUE(text.startsWith(
        R"([{"insert":"你好 \"world\"\n","attributes":{"shorthand-start":0,"shorthand-end":1520,"color":"#00040A","is-final":true}},)"
        R"({"attributes":{"is-final":true}},{"insert":"\t😀 ok","attributes":{"shorthand-start":10,)"))
        << text.toStdString();
    // Decoding gives back equal segments, the absent insert included.
    EXPECT_EQ(Segment::decodeDocument(text), segments);
    // An empty list is written as an empty JSON array.
    EXPECT_EQ(Segment::encodeDocument({}), "[]");

    // The document is exactly the compact form of the segments' maps, escapes included.
    segments.append(
        {QString("ctl\x01\x1f\x7f\b\f\r \\ / ") + QChar(0xD800) + "é", Attribute({.isFinal = false, .header = -5})});
    // The reference output is each segment's toJson map dumped by dumpJson. encodeDocument must
    // match it byte for byte, including for the control characters, DEL, the lone high surrogate
    // added above and a negative header.
    Json maps = Json::array();
    for (const Segment& s : segments) maps.push_back(s.toJson());
    EXPECT_EQ(Segment::encodeDocument(segments).toStdString(), dumpJson(maps));
}

TEST(TranscriptTest, IntegerKeysKeepTheWholePartOfAnyNumberThatFits) {
    struct Case {
        const char* json;
        std::optional<int64_t> start;  // nothing: the attribute is refused
    };
    // Fractions are cut toward zero: 1520.9 reads as 1520 and -3.7 as -3. INT64_MAX is kept.
    // Values past int64, like 18446744073709551615 or 1e300, and a quoted number are refused.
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
        // A case with no expected value must either be null, which reads as an absent start equal
        // to the empty c.start, or throw TranscriptFormatError.
        if (c.start || isNull) {
            EXPECT_EQ(Attribute::fromJson(json).shorthandStart(), c.start) << c.json;
        } else {
            EXPECT_THROW(Attribute::fromJson(json), TranscriptFormatError) << c.json;
        }
    }
}

TEST(TranscriptTest, MalformedFilesReadAsEmptyAndBadBytesAreReplaced) {
    QTemporaryDir dir;
    // Each call overwrites the same doc.json with the given bytes and returns its path.
    auto write = [&](const QByteArray& bytes) {
        QString path = dir.filePath("doc.json");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    };
    // Each text breaks one rule: not JSON, an object at the top, non-map items, missing
    // attributes, missing is-final, a wrongly typed is-final, bold or insert, or null attributes.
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
    // readJsonFile gives an empty list instead of throwing for each of these, and also for a file
    // that does not exist.
    for (const char* text : malformed) EXPECT_TRUE(FileUtil::readJsonFile(write(text)).isEmpty()) << text;
    EXPECT_TRUE(FileUtil::readJsonFile(dir.filePath("missing.json")).isEmpty());

    // Unknown keys are ignored; a byte that is not UTF-8 becomes U+FFFD instead of failing.
    QList<Segment> read =
        FileUtil::readJsonFile(write("[{\"insert\":\"a\xff\",\"attributes\":{\"is-final\":false,\"new-key\":[1]}}]"));
    // The input holds the byte 0xFF, which is not valid UTF-8, and an unknown key whose value is
    // an array.
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].insert, QString("a\uFFFD"));
    // is-final is still read, so the unknown key did not stop the attributes from being parsed.
    EXPECT_FALSE(read[0].attributes.isFinal);
}

// The fast reader must give what the streaming reader gives: the same segments, or the same error.
TEST(TranscriptTest, FastAndStreamingReadersAgree) {
    // The documents cover fractions, escapes and surrogate pairs, keys in reversed order, null
    // values, repeated keys, deep unknown values, numbers at and past the int64 edges, broken
    // syntax, trailing content and raw control characters inside strings.
    const char* documents[] = {
        "[]",
        R"([{"insert":"a\n","attributes":{"shorthand-start":1520.9,"shorthand-end":-3.7,"is-final":true}}])",
        R"([{"insert":"\u4f60\u597d \ud83d\ude00","attributes":{"is-final":false,"color":"#0571E7","bold":true}}])",
        R"([{"attributes":{"is-final":true},"insert":"later key order"}])",
        R"([{"insert":null,"attributes":{"is-final":true,"shorthand-language":null}}])",
        R"([{"insert":"a","insert":"b","attributes":{"is-final":true,"header":1},"attributes":{"is-final":false}}])",
        R"([{"insert":"a","insert":null,"attributes":{"is-final":true}},{"insert":"b","attributes":{"is-final":true}}])",
        R"([{"insert":"{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{","attributes":{"is-final":true}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"color":"#1","color":"\u0023\u0031","color":"#1"}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"is-final":false,"shorthand-start":1,"shorthand-start":2}}])",
        R"([{"insert":"x","extra":{"deep":[1,{"a":null}]},"attributes":{"is-final":true,"new":[1],"n2":{"k":1}}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":9223372036854775807}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":-9223372036854775808}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":1e300}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":18446744073709551615}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":123456789012345678901234567890}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"italic":1}}])",
        R"([{"insert":"x","attributes":{"shorthand-start":1}}])",
        R"([{"insert":"x"}])",
        R"([{"insert":["x"],"attributes":{"is-final":true}}])",
        R"([{"insert":"x","attributes":{"is-final":true}}] trailing)",
        R"([{"insert":"x","attributes":{"is-final":true}},])",
        R"({"insert":"x"})",
        R"([[1]])",
        "",
        // Whitespace between tokens, escaped keys, unknown keys and broken syntax.
        " [ { \"insert\" : \"a\" , \"attributes\" : { \"is-final\" : true , \"color\" : \"#00040A\" } } ] \n",
        R"([{"insert":"x","attributes":{"is\u002dfinal":true,"colo\u0072":"#123456"}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"color":"#123456","shorthand-new":"y"}}])",
        R"([{"insert":"x","attributes":{"is-final" true}}])",
        R"([{"insert":"x" "attributes":{"is-final":true}}])",
        R"([{"insert":"x","attributes":{"is-final":tru}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"color":nul}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":01}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":1.}}])",
        R"([{"insert":"x","attributes":{"is-final":true}})",
        R"([{"insert":"bad \x escape","attributes":{"is-final":true}}])",
        R"([{"insert":"\ud800 lone","attributes":{"is-final":true}}])",
        "[{\"insert\":\"raw\ttab\",\"attributes\":{\"is-final\":true}}]",
        "[{\"insert\":\"x\",\"attributes\":{\"is-final\":true,\"color\":\"raw\x01\"}}]",
        // Escaped known keys, a lone low surrogate, a zero inside a text, number forms at the
        // edges of what each parser keeps exactly, and whitespace after the document.
        R"([{"\u0069nsert":"x","attributes":{"is-final":true,"\u0063olor":"#1","is-fin\u0061l":false}}])",
        R"([{"insert":"\udc00 low","attributes":{"is-final":true}}])",
        R"([{"insert":"a\u0000b","attributes":{"is-final":true,"color":"c\u0000"}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":-0,"shorthand-end":1E2,"header":-0.0}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":1e-400,"indent":-1.5e3}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":-9223372036854775809}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":9223372036854775808}}])",
        R"([{"insert":"x","attributes":{"is-final":true,"shorthand-start":9007199254740993.0}}])",
        "[{\"insert\":\"x\",\"attributes\":{\"is-final\":true}}] \n\t\r ",
        // Keys out of their order, past the four values kept in place.
        R"([{"insert":"x","attributes":{"color":"#1","bold":true,"shorthand-start":5,"is-final":true,"header":2,)"
        R"("indent":3,"italic":false,"shorthand-end":6,"link":"l","shorthand-language":"cn"}}])",
    };
    for (const char* text : documents) {
        const QByteArray bytes(text);
        std::optional<QList<Segment>> streaming, fast;
        std::string streamingError, fastError;
        // Only TranscriptFormatError is caught and its message kept. Any other exception leaves
        // the test and fails it.
        try {
            streaming = Segment::decodeDocumentStreaming(bytes);
        } catch (const TranscriptFormatError& e) {
            streamingError = e.what();
        }
        try {
            fast = Segment::decodeDocument(bytes);
        } catch (const TranscriptFormatError& e) {
            fastError = e.what();
        }
        // Both the segments and the error message must match. The readers must agree on which
        // repeated key wins and on the exact wording of each error, not only on whether one
        // occurred.
        EXPECT_EQ(fast, streaming) << text;
        EXPECT_EQ(fastError, streamingError) << text;
    }
    // A long document of the usual shape round-trips.
    QList<Segment> many;
    // The segments alternate isFinal, and their times step by ten: i = 3 gives start 30 and end
    // 39.
    for (int i = 0; i < 500; ++i)
        many << Segment{
            QString("句子 %1。").arg(i),
            Attribute(
                {.isFinal = i % 2 == 0, .shorthandStart = i * 10, .shorthandEnd = i * 10 + 9, .color = "#00040A"})};
    // A final segment with no insert and every key ends the document.
    many << Segment{std::nullopt, fullAttribute()};
    EXPECT_EQ(Segment::decodeDocument(Segment::encodeDocument(many)), many);
}

// The texts of a document read at once share their storage: changing one, or dropping the
// others, leaves every other text as it was read.
TEST(TranscriptTest, TextsReadTogetherStayIndependent) {
    QList<Segment> written;
    for (int i = 0; i < 50; ++i)
        written << Segment{QString("第%1句。").arg(i), Attribute({.isFinal = true, .color = "#00040A"})};
    // All 50 texts, 第0句。 to 第49句。, come from one decode.
    QList<Segment> read = Segment::decodeDocument(Segment::encodeDocument(written));
    ASSERT_EQ(read, written);

    *read[3].insert += QString("追加");
    read[4].insert->replace(0, 1, QChar(u'末'));
    read[5].insert->prepend(QString("前"));
    EXPECT_EQ(*read[3].insert, QString("第3句。追加"));
    EXPECT_EQ(*read[4].insert, QString("末4句。"));
    EXPECT_EQ(*read[5].insert, QString("前第5句。"));
    // The neighbours of the edited texts 3, 4 and 5 must be unchanged, so an edit did not spill
    // into the storage next to it.
    for (int i : {2, 6, 7}) EXPECT_EQ(read[i].insert, written[i].insert) << i;
    // Reading utf16() up to its first zero must give exactly 第6句。. The text is terminated right
    // after its last character instead of running on into the next one.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(read[6].insert->utf16())),
              QString("第6句。"));  // ends with a zero

    // The last text left of the document grows where it stands without harm.
    QString kept = *read[10].insert;
    QString next = *read[11].insert;
    // After the clear, kept and next are the only references left to the decoded texts.
    read.clear();
    // Appends 200 characters, five repeated 40 times, to kept. next must not change.
    kept.append(QString("很长的追加").repeated(40));
    EXPECT_EQ(next, QString("第11句。"));
    EXPECT_EQ(kept, QString("第10句。") + QString("很长的追加").repeated(40));
    // Releasing next and then growing kept again checks that kept still works on its own.
    next.clear();
    kept += QString("再");
    EXPECT_TRUE(kept.endsWith(QString("再")));
}

// Reading a stored document and writing it again gives the same bytes, whichever reader took it,
// for every attribute, an empty text next to an absent one, and text of every UTF-8 length.
TEST(TranscriptTest, ReadThenWriteGivesTheSameBytes) {
    // Empty language and color are present but empty, which is not the same as absent.
    Attribute empty({.isFinal = true, .shorthandLanguage = "", .color = ""});
    QList<QList<Segment>> documents{
        {},
        {{QString(""), empty}, {std::nullopt, Attribute({.isFinal = false})}},
        {{QString("\n"), Attribute({.isFinal = true})}, {QString("多 \"引号\" \\ 与\t控制\x01"), fullAttribute()}},
    };
    // Texts that start, end and break runs of three-byte characters at every offset, mixed with
    // one-, two- and four-byte characters and escapes.
    const QString pieces[] = {"会", "a", "é", "😀", "\n", "。", "\"", "ü会"};
    // The fixed seed makes the mix of characters the same on every run.
    std::mt19937 rng(7);
    QList<Segment> mixed;
    for (int i = 0; i < 400; ++i) {
        QString text;
        // Texts are 0 to 47 pieces long, so empty texts also occur.
        const int length = int(rng() % 48);
        // Three times in four the three-byte 会 is added, otherwise a random piece, so runs of
        // three-byte characters are broken at varying offsets.
        for (int k = 0; k < length; ++k) text += (rng() % 4) ? pieces[0] : pieces[rng() % std::size(pieces)];
        // Values follow i. For i = 7 this gives isFinal true, start 7000, end 7900, language en (7
        // % 7 is 0), role id 1 and color #00040A.
        mixed << Segment{text, Attribute({.isFinal = i % 3 != 0,
                                          .shorthandStart = i * 1000,
                                          .shorthandEnd = i * 1000 + 900,
                                          .shorthandLanguage = (i % 7) ? "cn" : "en",
                                          .shorthandRoleId = QString::number(i % 3),
                                          .color = (i % 2) ? "#00040A" : "#0571E7"})};
    }
    mixed << Segment{QString("尾"), fullAttribute()};
    documents << mixed;

    // Each document is encoded, decoded by both readers, and encoded again, and the bytes must be
    // identical.
    for (const QList<Segment>& segments : documents) {
        const QByteArray stored = Segment::encodeDocument(segments);
        const QList<Segment> fast = Segment::decodeDocument(stored);
        EXPECT_EQ(fast, segments);
        EXPECT_EQ(Segment::decodeDocumentStreaming(stored), segments);
        EXPECT_EQ(Segment::encodeDocument(fast), stored);
        // The same bytes without room behind them (a file read to its exact size).
        QByteArray exact(stored.constData(), stored.size());
        // squeeze leaves no spare capacity, as in a buffer read to the file's exact size.
        exact.squeeze();
        EXPECT_EQ(Segment::encodeDocument(Segment::decodeDocument(exact)), stored);
    }
    // An empty text stays a text: it is written, while an absent one is not.
    EXPECT_EQ(Segment::encodeDocument({{QString(""), empty}}),
              R"([{"insert":"","attributes":{"shorthand-language":"","color":"","is-final":true}}])");
    // The empty text and the empty values must survive a round trip as present values.
    const QList<Segment> back = Segment::decodeDocument(Segment::encodeDocument({{QString(""), empty}}));
    ASSERT_EQ(back.size(), 1);
    // color comes back present though empty, while shorthandRole, never set, stays absent.
    EXPECT_TRUE(back[0].attributes.color().has_value());
    EXPECT_FALSE(back[0].attributes.shorthandRole().has_value());
}

}  // namespace
