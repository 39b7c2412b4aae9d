// Session parameters, the reading of the service's frames and results as saved segments.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "application_log.h"
#include "models/cbb/ast_message.h"
#include "models/cbb/ast_request_params.h"
#include "models/cbb/ast_segment_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

using namespace app;

namespace {

// The true argument marks the frame as text. With errorAction set, "error" frames are recognised
// and translate results may lack dst. With it clear, an error frame is read as a result and fails,
// and a translate result must carry dst.
AstMessage parse(const std::string& text, bool errorAction = true) {
    return AstMessage::parse(QByteArray::fromStdString(text), true, errorAction);
}

// Wraps a result object in a full result frame with context c1 and session s1. The frame type
// defaults to transcript.
std::string resultMessage(const std::string& result, const std::string& type = "transcript") {
    return R"({"action":"result","contextId":"c1","sessionId":"s1","type":")" + type + R"(","result":)" + result + "}";
}

// Parses a result frame and returns its inner result. If the frame is refused, the parse error is
// printed with the failure.
AstResultResponse result(const std::string& json) {
    AstMessage m = parse(resultMessage(json));
    EXPECT_EQ(m.kind, AstMessage::Kind::Result) << m.error.toStdString();
    return m.response.result;
}

// Builds one ws entry holding a single candidate word w with the given wp.
std::string cw(const std::string& w, const std::string& wp) {
    return R"({"cw":[{"sc":0.5,"w":")" + w + R"(","wp":")" + wp + R"(","rl":"0","wb":1,"wc":0,"we":2}],"wb":1,"we":2})";
}

}  // namespace

TEST(AstParams, SessionObjectsHaveTheirKeysInOrder) {
    // dump keeps the keys in the order they were inserted. With no language and no type, lang is
    // "cn" and language_type is left out. A type of 7 puts language_type between samplerate and
    // the eng_seg keys.
    EXPECT_EQ(astSessionParams(transcribeSessionParams(std::nullopt, std::nullopt)).dump(),
              R"({"lang":"cn","audio_encode":"opus-wb","samplerate":16000,"eng_seg_max":120,"eng_seg_min":20})");
    EXPECT_EQ(
        astSessionParams(transcribeSessionParams(QString("en"), 7)).dump(),
        R"({"lang":"en","audio_encode":"opus-wb","samplerate":16000,"language_type":7,"eng_seg_max":120,"eng_seg_min":20})");
    // The translation target's keys follow the session keys. A "cn" source gives language_type 4.
    EXPECT_EQ(astSessionParams(translationSessionParams(QString("cn")), translationParamsFor(QString("en"))).dump(),
              R"({"lang":"cn","audio_encode":"opus-wb","samplerate":16000,"language_type":4,"eng_seg_max":120,)"
              R"("eng_seg_min":20,"eng_seg_weight":0.02,"use_tts":true,"tts_speed":50,"tts_volume":50,"tts_pitch":50,)"
              R"("target_lang":"en","trans_type":"normal","trans_strategy":2,"trans_need_split_paragraph":true})");
    // No source language: "cn" is asked for, with the type of no language.
    auto none = translationSessionParams(std::nullopt);
    EXPECT_EQ(none.lang, "cn");
    EXPECT_EQ(none.languageType, 0);
    // An "en" source gives type 3, and no source gives 0.
    EXPECT_EQ(translationSessionParams(QString("en")).languageType, 3);
    // With no target language, target_lang is left out of the target's JSON.
    EXPECT_FALSE(translationParamsFor(std::nullopt).toJson().contains("target_lang"));
}

TEST(AstMessages, FramesAreSortedOrRefusedWithAReason) {
    using K = AstMessage::Kind;
    struct Row {
        std::string frame;
        bool errorAction;
        K kind;
    } rows[] = {
        {R"({"action":"started","sessionId":"s","contextId":"c"})", true, K::Started},
        {R"({"action":"started","contextId":"c"})", true, K::ParseError},  // no session id
        {R"({"action":"error","code":"1"})", true, K::Error},
        {R"({"action":"error","code":"1"})", false, K::ParseError},  // read as a result
        {resultMessage(R"({"type":0})"), true, K::Result},
        {resultMessage(R"({"type":0,"dst":""})", "translate"), false, K::Result},
        {resultMessage(R"({"type":0})", "translate"), false, K::ParseError},  // no translated text
        {resultMessage(R"({"type":0})", "translate"), true, K::Result},       // the transcribe session ignores it
        {"result: {not json", true, K::ParseError},
        {"[1,2,3]", true, K::ParseError},
        {"\"text\"", true, K::ParseError},
        {R"({"contextId":"c"})", true, K::ParseError},
        {resultMessage(R"({"bg":1e300})"), true, K::ParseError},
        {resultMessage(R"({"ed":18446744073709551616})"), true, K::ParseError},
        {resultMessage(R"({"bg":-9.3e18})"), true, K::ParseError},
        {resultMessage(R"({"bg":"12"})"), true, K::ParseError},
        {resultMessage(R"({"ws":[{"cw":[{"w":"a"}],"wb":1,"we":2}]})"), true, K::ParseError},  // word keys missing
        {resultMessage(R"({"dst":5})"), true, K::ParseError},
        {R"({"action":"result","contextId":"c","sessionId":5,"type":"transcript","result":{}})", true, K::ParseError},
        {R"({"action":"result","contextId":"c","sessionId":"s","type":"transcript","result":[]})", true, K::ParseError},
        {"{\"action\":\"result\",\"x\":" + std::string(40, '[') + std::string(40, ']') + "}", true, K::ParseError},
    };
    for (const Row& row : rows) {
        AstMessage m = parse(row.frame, row.errorAction);
        EXPECT_EQ(int(m.kind), int(row.kind)) << row.frame << " -> " << m.error.toStdString();
        // raw keeps the frame's text exactly for every kind, including refused ones, so it can be
        // logged.
        EXPECT_EQ(m.raw.toStdString(), row.frame);
        // A refused frame always carries a reason.
        if (row.kind == K::ParseError) EXPECT_FALSE(m.error.isEmpty()) << row.frame;
    }
    // The false argument marks a binary frame. It is refused even though its bytes are valid JSON.
    AstMessage binary = AstMessage::parse(QByteArray("{\"action\":\"started\"}"), false, true);
    EXPECT_EQ(binary.kind, K::ParseError);
    EXPECT_EQ(binary.raw, "{\"action\":\"started\"}");  // the bytes as text, for the log
}

TEST(AstMessages, NumbersAreCutToIntegersAndPresentKeysLogged) {
    // Fractions are cut toward zero, so 1234.9 becomes 1234 and -0.5 becomes 0. Type 0 is final,
    // while type 1 or no type is not.
    AstResultResponse r = result(R"({"bg":1234.9,"ed":-0.5,"sn":3,"type":0,"ls":true,"is_paragraph_end":"1"})");
    EXPECT_EQ(r.bg, 1234);
    EXPECT_EQ(r.ed, 0);
    EXPECT_TRUE(r.isFinal());
    // toJson writes only the keys the frame had, in a fixed order of its own rather than the
    // frame's order.
    EXPECT_EQ(r.toJson().dump(), R"({"bg":1234,"ls":true,"sn":3,"type":0,"ed":0,"is_paragraph_end":"1"})");
    EXPECT_FALSE(result(R"({"type":1})").isFinal());
    EXPECT_FALSE(result(R"({})").isFinal());
}

TEST(AstSegments, TextsOfTranscriptAndTranslationResults) {
    // The first candidate word of each ws entry is joined, and a newline is added. An empty result
    // gives an empty string with no newline.
    EXPECT_EQ(AstSegmentUtil::transcriptText(result("{\"ws\":[" + cw("你好", "n") + "," + cw("世界", "g") + "]}")),
              "你好世界\n");
    EXPECT_EQ(AstSegmentUtil::transcriptText(result("{}")), "");
    // A type 0 translation gets a leading space and type 1 does not. A result with no dst has no
    // text at all.
    EXPECT_EQ(AstSegmentUtil::translationText(result(R"({"type":0,"dst":"Hello.","is_paragraph_end":"1"})")),
              " Hello.\n");
    EXPECT_EQ(AstSegmentUtil::translationText(result(R"({"type":1,"dst":"Hello.","is_paragraph_end":"1"})")),
              "Hello.\n");
    EXPECT_EQ(AstSegmentUtil::translationText(result(R"({"type":0})")), std::nullopt);

    // A partial result (type 1) is saved as not final. Its start comes from bg, and it has no end
    // because ed is missing. It gets the colour #00040A and the language passed in.
    Segment s = AstSegmentUtil::savedTranscriptSegment(result(R"({"type":1,"bg":100})"), "cn");
    EXPECT_FALSE(s.attributes.isFinal);
    EXPECT_EQ(s.attributes.shorthandStart(), 100);
    EXPECT_EQ(s.attributes.shorthandEnd(), std::nullopt);
    EXPECT_EQ(s.attributes.color(), "#00040A");
    EXPECT_EQ(s.attributes.shorthandLanguage(), "cn");
}

TEST(AstSegments, TheSavedListKeepsFinalsAndTheNewestPartial) {
    // Builds a segment from its text and final flag.
    auto seg = [](const char* text, bool final) { return Segment{QString(text), Attribute({.isFinal = final})}; };
    QList<Segment> list;
    AstSegmentUtil::closeParagraph(list);  // nothing on an empty list
    EXPECT_TRUE(list.isEmpty());
    AstSegmentUtil::addSavedSegment(list, seg("p1", false));
    // A new partial replaces the previous partial, so p1 is gone.
    AstSegmentUtil::addSavedSegment(list, seg("p2", false));
    ASSERT_EQ(list.size(), 1);
    // A final replaces the trailing partial p2. Finals after it are appended, and a new partial
    // goes after them. The trace is [p2], then [f1], then [f1, f2], then [f1, f2, p3].
    AstSegmentUtil::addSavedSegment(list, seg("f1", true));
    AstSegmentUtil::addSavedSegment(list, seg("f2", true));
    AstSegmentUtil::addSavedSegment(list, seg("p3", false));
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].insert, "f1");
    EXPECT_EQ(list[1].insert, "f2");
    EXPECT_EQ(list[2].insert, "p3");
    // closeParagraph adds a newline to the last segment, marks it final and sets its colour.
    AstSegmentUtil::closeParagraph(list);
    EXPECT_EQ(list[2].insert, "p3\n");
    EXPECT_TRUE(list[2].attributes.isFinal);
    EXPECT_EQ(list[2].attributes.color(), "#00040A");
}

TEST(AstMessages, AControllersReadingIsLoggedUnderItsTag) {
    // The log is turned on before any receive so that each reading writes a line.
    testing_support::turnOnApplicationLog();

    // Each receive below logs exactly one line under the tag it is given. The lines appear in call
    // order, in the same order as expected.
    AstMessage::receive(R"({"action":"started","sessionId":"s1","contextId":"c1"})", true, "recordTranscribe", true);
    AstMessage::receive(R"({"action":"error","code":"7"})", true, "recordTranscribe", true);
    AstMessage::receive(R"({"action":"error","code":"7"})", true, "recordTranslation", false);
    AstMessage::receive(QByteArray::fromStdString(resultMessage(R"({"type":0,"bg":5})")), true, "recordTranscribe",
                        true);
    AstMessage::receive(QByteArray::fromStdString(resultMessage(R"({"dst":"x"})", "translate")), true,
                        "recordTranslation", false);
    AstMessage::receive(QByteArray::fromStdString(resultMessage(R"({"type":0})", "translate")), true,
                        "recordTranslation", false);
    // Bytes that are neither text nor JSON go through the binary-frame path.
    AstMessage::receive("\x01\x02", false, "recordTranscribe", true);
    // The log is buffered, so it is flushed before the file is read.
    LogUtil::flush();

    // The log file is named from today's date, which is why the test reads the current date's
    // file.
    QFile log(
        QDir(FileUtil::getApplicationLogPath()).filePath(FileLogOutputBuffered::fileNameFor(QDate::currentDate())));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Log lines end with CRLF. Empty pieces are skipped so the final line break adds no extra
    // line.
    const QStringList lines = QString::fromUtf8(log.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Result lines show the frame written back out with sorted keys. Parse-error lines show the
    // raw frame text as received.
    const QStringList expected = {
        "[INFO] recordTranscribe: onWebsocket started; sessionId: s1, contextId: c1",
        R"([ERROR] recordTranscribe: error: {"action":"error","code":"7"})",
        R"([ERROR] recordTranslation: websocket message parse error! message: {"action":"error","code":"7"}, e: missing key "contextId")",
        R"([INFO] recordTranscribe: ast transcribe result: {"action":"result","contextId":"c1","result":{"bg":5,"type":0},"sessionId":"s1","type":"transcript"})",
        R"([INFO] recordTranslation: ast result: {"action":"result","contextId":"c1","result":{"dst":"x"},"sessionId":"s1","type":"translate"})",
        R"([ERROR] recordTranslation: websocket message parse error! message: {"action":"result","contextId":"c1","sessionId":"s1","type":"translate","result":{"type":0}}, e: missing key "dst")",
        // A frame that is no JSON is not shown, only where its parse stopped and its length.
        "[ERROR] recordTranscribe: websocket message parse error! message: (not shown: the text is no JSON (at byte "
        "1))... (2 bytes), e: a binary frame",
    };
    ASSERT_EQ(lines.size(), expected.size()) << lines.join("\n").toStdString();
    // Only each line's ending is compared, so whatever the log puts before the text is ignored.
    for (int i = 0; i < expected.size(); ++i) EXPECT_TRUE(lines[i].endsWith(expected[i])) << lines[i].toStdString();
    // The log is disposed and its state reset so that later tests start without it.
    LogUtil::dispose();
    LogUtil::resetForTest();
}
