// How an order result becomes transcript segments: separators where the sentence group or the
// speaker changes, and the attributes of each sentence.
#include <gtest/gtest.h>

#include "services/trans/trans_service.h"

using namespace app;
using wire::json;

namespace {

// Wraps a JSON array as the datalist member of an order result and parses it through
// IstStruct::fromJson, as a reply body would be.
IstStruct result(const char* datalist) { return IstStruct::fromJson(json{{"datalist", json::parse(datalist)}}); }

// "|" for a separator, the text for a sentence.
QStringList shape(const QList<Segment>& segments) {
    QStringList out;
    // A segment whose insert is exactly a newline counts as a separator. A segment with no insert
    // shows as "?", so it stands out in a comparison.
    for (const Segment& s : segments) out << (s.insert == "\n" ? QStringLiteral("|") : s.insert.value_or("?"));
    return out;
}

// The project carries only its source language; every other field keeps its default.
ProjectInfo project(const QString& language) {
    ProjectInfo p;
    p.srcLanguage = language;
    return p;
}

}  // namespace

TEST(StructAdapter, SeparatorsFollowSentenceGroupsAndSpeakers) {
    struct Case {
        const char* name;
        const char* datalist;
        QStringList expected;
    };
    // In "both change" the group number arrives as the string "2" and still counts as a new group.
    // A group change and a speaker change then each add a separator, two in a row. The fourth case
    // shows a sentence with no content turning into an empty text.
    const Case cases[] = {
        {"speakers A, A, B",
         R"([{"si":1,"rlName":"A","content":"a1","startTime":0,"endTime":1},
             {"si":1,"rlName":"A","content":"a2","startTime":1,"endTime":2},
             {"si":1,"rlName":"B","content":"b","startTime":2,"endTime":3}])",
         {"a1", "a2", "|", "b"}},
        {"groups 1, 2 of one speaker",
         R"([{"si":1,"rlName":"A","content":"x","startTime":0,"endTime":1},
             {"si":2,"rlName":"A","content":"y","startTime":1,"endTime":2}])",
         {"x", "|", "y"}},
        {"both change",
         R"([{"si":1,"rlName":"A","content":"x","startTime":0,"endTime":1},
             {"si":"2","rlName":"B","content":"y","startTime":1,"endTime":2}])",
         {"x", "|", "|", "y"}},
        {"no speakers, one group",
         R"([{"si":3,"content":"x","startTime":0,"endTime":1},{"si":3,"startTime":1,"endTime":2}])",
         {"x", ""}},
        {"empty list", "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(TransService::_structAdapter(project("cn"), "smooth", result(c.datalist))), c.expected);
    }
    // A default IstStruct, with no datalist at all, also gives no segments.
    EXPECT_TRUE(TransService::_structAdapter(project("cn"), "smooth", IstStruct{}).isEmpty());
}

TEST(StructAdapter, SentenceAttributes) {
    const char* datalist =
        R"([{"si":1,"rl":"r1","rlName":"A","index":7,"content":"x","startTime":1500.9,"endTime":2999.99},
                               {"si":2,"content":"y","startTime":3000,"endTime":4000}])";
    struct Case {
        const char* language;
        const char* jsonType;
        std::optional<QString> direction;
        std::optional<QString> type;
    };
    // The cases are Chinese smooth with no direction or type, a Uyghur source marked right to
    // left, and a translation whose type is "1". The direction follows the source language, and
    // the type follows the result kind.
    for (const Case& c : {Case{"cn", "smooth", std::nullopt, std::nullopt},
                          Case{"cn_uyghur", "smooth", QStringLiteral("rtl"), std::nullopt},
                          Case{"en", "translation", std::nullopt, QStringLiteral("1")}}) {
        SCOPED_TRACE(std::string(c.language) + " " + c.jsonType);
        const QList<Segment> segments = TransService::_structAdapter(project(c.language), c.jsonType, result(datalist));
        ASSERT_EQ(segments.size(), 3);
        Attribute first({.isFinal = true});
        first.setShorthandStart(1500);
        first.setShorthandEnd(2999);
        first.setShorthandLanguage(QString(c.language));  // the source language, also in a translation
        // The sentence index is carried as the custom attribute in text form. The role id and role
        // name come from rl and rlName.
        first.setCustom("7");
        first.setDirection(c.direction);
        first.setShorthandRoleId("r1");
        first.setShorthandRole("A");
        first.setShorthandType(c.type);
        EXPECT_EQ(segments[0], (Segment{"x", first}));
        // A separator carries only the final flag, never the direction.
        EXPECT_EQ(segments[1], (Segment{"\n", Attribute({.isFinal = true})}));
        // The second sentence has no index, rl or rlName, so those attributes stay unset.
        Attribute second({.isFinal = true});
        second.setShorthandStart(3000);
        second.setShorthandEnd(4000);
        second.setShorthandLanguage(QString(c.language));
        second.setDirection(c.direction);
        second.setShorthandType(c.type);
        EXPECT_EQ(segments[2], (Segment{"y", second}));
    }
}
