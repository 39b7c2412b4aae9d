// Paragraph builders, the live replacement rules, the blocks of long paragraphs and the
// incremental paragraph model.
#include <gtest/gtest.h>

#include "utils/log_report_utils.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include "components/trans_view/multilingual_paragraph_builder.h"
#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"

using namespace app;

namespace {

// Segments are final and in "en" unless stated. A nullopt language leaves the segment without one.
Segment seg(const QString& text, bool final = true, std::optional<QString> language = QString("en")) {
    Segment s{text, Attribute({.isFinal = final})};
    s.attributes.setShorthandLanguage(language);
    return s;
}

// The paragraphs as lists of their pieces.
QList<QStringList> pieces(const QList<Paragraph>& paragraphs) {
    // Flattens each paragraph to the texts of its items, so whole paragraph lists can be compared
    // with EXPECT_EQ.
    QList<QStringList> out;
    for (const Paragraph& p : paragraphs) {
        QStringList texts;
        for (const ParagraphItem& i : p.items) texts << i.text;
        out << texts;
    }
    return out;
}

QList<QStringList> translationParagraphs(const QList<Segment>& segments) {
    return pieces(MultilingualParagraphBuilder().buildParagraphData(segments));
}

// Builds a translation result of the given type, with an optional target text and an optional
// paragraph-end flag.
AstResultResponse result(int type, std::optional<QString> dst = std::nullopt,
                         std::optional<QString> paragraphEnd = {}) {
    AstResultResponse r;
    r.type = type;
    r.dst = dst;
    r.isParagraphEnd = paragraphEnd;
    return r;
}

// Builds a transcript result holding a single word with the given text.
AstResultResponse words(int type, const QString& text) {
    AstResultResponse r;
    r.type = type;
    r.ws = QList<AstStructWsResponse>{AstStructWsResponse{{AstStructCwResponse{.w = text, .wp = "n"}}, 0, 0}};
    return r;
}

// The rows as lists of the runs they draw.
QList<QStringList> rowRuns(const ParagraphText& text, const QList<ParagraphRow>& rows) {
    QList<QStringList> out;
    for (const ParagraphRow& row : rows) {
        QStringList runs;
        for (int k = 0; k < text.items.size(); ++k) {
            // Intersects item k's span [startOf(k), ends[k]) with the row's [from, to). For items
            // "aaaa" and "bbbb" (spans 0–4 and 4–8), a row from 2 to 6 yields "aa" and "bb". Items
            // outside the row give an empty overlap and are skipped.
            const int from = std::max(text.startOf(k), row.from), to = std::min(text.ends[k], row.to);
            if (to > from) runs << text.items[k].text.mid(from - text.startOf(k), to - from);
        }
        out << runs;
    }
    return out;
}

// The model's rows and paragraphs are those of a full build.
void expectFullBuild(const ParagraphListModel& model, const QList<Segment>& segments, const ParagraphBuilder& builder,
                     ParagraphLengths lengths = {}) {
    // A from-scratch build of the same segments is the reference that the incremental model must
    // match.
    const ParagraphContent full = ParagraphListModel::build(segments, builder, lengths);
    ASSERT_EQ(model.rows(), full.rows);
    ASSERT_EQ(model.paragraphs().size(), full.paragraphs.size());
    // Paragraph texts are compared one by one after the counts match, so a failure names the first
    // paragraph that differs.
    for (int p = 0; p < full.paragraphs.size(); ++p) ASSERT_EQ(model.paragraphs()[p].text, full.paragraphs[p].text);
}

QStringList texts(const TransViewState* state) {
    QStringList out;
    // A segment without insert text counts as an empty string.
    for (const Segment& s : state->segments()) out << s.insert.value_or("");
    return out;
}

}  // namespace

TEST(ParagraphBuilder, TranscriptParagraphsEndAtLineBreaks) {
    TranscriptParagraphBuilder builder;
    // No segments give no paragraphs, not one empty paragraph.
    EXPECT_TRUE(builder.buildParagraphData({}).isEmpty());
    // The line break in "b\n\nc" closes the paragraph after "b". The doubled break adds no empty
    // paragraph. "d\n" closes after "d", so "e" starts the third paragraph.
    EXPECT_EQ(pieces(builder.buildParagraphData({seg("a"), seg("b\n\nc"), seg("d\n"), seg("e")})),
              (QList<QStringList>{{"a", "b"}, {"c", "d"}, {"e"}}));
    // A leading line break does not produce an empty paragraph before "x".
    EXPECT_EQ(pieces(builder.buildParagraphData({seg("\nx")})), (QList<QStringList>{{"x"}}));
}

TEST(ParagraphBuilder, TranslationBreaksFollowLengthSentenceAndTopic) {
    // The first text has 27 units and the second 16.
    const QString first = "The meeting started on time", second = " and ended well.";  // 43 units together
    struct Row {
        const char* name;
        QList<Segment> segments;
        QList<QStringList> expected;
    } rows[] = {
        {"one item never closes",
         {seg("A sentence that is long enough to count."), seg("However, next.")},
         {{"A sentence that is long enough to count.", "However, next."}}},
        {"topic word closes",
         {seg(first), seg(second), seg("However it rained.")},
         {{first, second}, {"However it rained."}}},
        {"no topic, short: stays", {seg(first), seg(second), seg("It rained.")}, {{first, second, "It rained."}}},
        {"prefix test: Butter",
         {seg(first), seg(second), seg("Butterflies flew.")},
         {{first, second}, {"Butterflies flew."}}},
        {"zh has no full stop",
         {seg(first, true, "zh_cn"), seg(second, true, "zh_cn"), seg("首先")},
         {{first, second, "首先"}}},
        {"zh full stop and 首先",
         {seg(first, true, "zh_cn"), seg("天气很好。", true, "zh_cn"), seg("首先，开会")},
         {{first, "天气很好。"}, {"首先，开会"}}},
        {"partial never closes", {seg(first), seg(second, false), seg("However.")}, {{first, second, "However."}}},
        {"numbered heading", {seg(first), seg(second), seg("  2) Next")}, {{first, second}, {"  2) Next"}}},
        {"roman IV.", {seg(first), seg(second), seg("IV. Part")}, {{first, second}, {"IV. Part"}}},
        {"roman iv)", {seg(first), seg(second), seg("iv) part")}, {{first, second}, {"iv) part"}}},
        {"did. is Roman", {seg(first), seg(second), seg("did. it")}, {{first, second}, {"did. it"}}},
        {"non-ASCII digits are no heading", {seg(first), seg(second), seg("٢) next")}, {{first, second, "٢) next"}}},
        {"cn uses the default set",
         {seg(first, true, "cn"), seg(second, true, "cn"), seg("Also x")},
         {{first, second}, {"Also x"}}},
        {"200 units close at a sentence end",
         {seg(QString(198, 'x')), seg("yy."), seg("zz")},
         {{QString(198, 'x'), "yy."}, {"zz"}}},
        {"line break piece resets the count",
         {seg("first piece\nsecond"), seg(QString(28, 'x') + "."), seg("However")},
         {{"first piece"}, {"second", QString(28, 'x') + ".", "However"}}},
        {"ar set", {seg(first, true, "ar"), seg("نعم؟", true, "ar"), seg("لكن")}, {{first, "نعم؟"}, {"لكن"}}},
    };
    // Taken together, the rows show what lets a topic word open a paragraph. The paragraph must
    // hold more than one item, its last item must be final and end a sentence in its language, and
    // it must be long enough (43 units are). From about 200 units on, a sentence end alone closes
    // it, as "yy." after 198 x's shows.
    for (const Row& row : rows) EXPECT_EQ(translationParagraphs(row.segments), row.expected) << row.name;

    // The length counts UTF-16 units: 15 characters outside the basic plane are 30 units.
    const QString astral = QString::fromUtf8("𝒜").repeated(14);  // 28 units
    // 28 + 2 = 30 units with a sentence end, so "However" opens a new paragraph.
    EXPECT_EQ(translationParagraphs({seg(astral), seg("a."), seg("However")}),
              (QList<QStringList>{{astral, "a."}, {"However"}}));
    // 13 astral characters are 26 units, and 26 + 2 = 28 stays below the length needed, so
    // "However" joins the paragraph.
    EXPECT_EQ(translationParagraphs({seg(astral.left(26)), seg("a."), seg("However")}),
              (QList<QStringList>{{astral.left(26), "a.", "However"}}));
}

TEST(ParagraphBuilder, SentenceEndsAndTopicsByLanguage) {
    using B = MultilingualParagraphBuilder;
    struct Row {
        const char* language;
        const char* text;
        bool ends;
    } ends[] = {{"ja", "はい｡", true}, {"ja", "yes.", false},  {"ko", "네.", true},   {"bo", "ཡིན།", true},
                {"ru", "да;", true},   {"vi", "vâng;", false}, {"ug", "ھەئە؟", true}, {"en", "  ok!  ", true},
                {"en", "   ", false},  {nullptr, "x…", true},  {"ZH", "好。", false}};
    // The sets differ by language. "ja" does not accept the ASCII full stop, "ru" accepts ";"
    // while "vi" does not, surrounding blanks are trimmed, and a blank text never ends a sentence.
    // A missing language still knows "…", and the code "ZH" in capitals is not handled as zh.
    for (const Row& r : ends) {
        std::optional<QString> language = r.language ? std::optional<QString>(r.language) : std::nullopt;
        EXPECT_EQ(B::endsSentence(QString::fromUtf8(r.text), language), r.ends) << r.language << " " << r.text;
    }
    EXPECT_TRUE(B::startsTopic("Premièrement", QString("fr")));
    EXPECT_FALSE(B::startsTopic("Premièrement", QString("en")));
    // The language may be given as a full name as well as a code.
    EXPECT_TRUE(B::startsTopic("Кроме того", QString("russian")));
    // Without a language, the default set of topic words applies.
    EXPECT_TRUE(B::startsTopic("On the other hand", std::nullopt));
    EXPECT_FALSE(B::startsTopic("however", QString("en")));  // words compare with case
    // For zh, a number followed by "、" counts as a heading that starts a topic.
    EXPECT_TRUE(B::startsTopic("12、", QString("zh")));
    EXPECT_FALSE(B::startsTopic("", QString("en")));
}

TEST(TranscribeView, LiveResultsReplacePartialsAndFinalsKeep) {
    TranscribeLogic logic;
    // Type 1 is a partial result and type 0 a final one, as the expectations below show: partials
    // are replaced, finals stay.
    auto feed = [&](int type, const char* text) { logic.handleAstTranscribeStructEvent(words(type, text), "cn"); };
    feed(1, "A");
    feed(1, "B");
    feed(0, "C");
    // Both partials were replaced in turn, and the final "C" took the place of the last one.
    EXPECT_EQ(texts(logic.state()), QStringList({"C"}));
    feed(1, "D");
    EXPECT_EQ(texts(logic.state()), QStringList({"C", "D"}));
    feed(0, "E");
    EXPECT_EQ(texts(logic.state()), QStringList({"C", "E"}));
    // Finals are drawn in #00040A and carry the language passed with the result.
    EXPECT_EQ(logic.state()->segments()[1].attributes.color(), "#00040A");
    EXPECT_EQ(logic.state()->segments()[1].attributes.shorthandLanguage(), "cn");
    feed(1, "F");
    // Partials are drawn in #0571E7.
    EXPECT_EQ(logic.state()->segments()[2].attributes.color(), "#0571E7");
    // Ends the paragraph by appending a line break to the last segment and marks that segment
    // final.
    logic.splitParagraph();
    EXPECT_EQ(texts(logic.state()), QStringList({"C", "E", "F\n"}));
    EXPECT_TRUE(logic.state()->segments()[2].attributes.isFinal);

    // A stored transcript: final and without colour; a tap seeks to the start (0 when absent).
    TranscribeLogic detail;
    qint64 sought = -1;
    detail.onSeekAudioPosition = [&](qint64 ms) { sought = ms; };
    Segment timed = seg("a", false);
    timed.attributes.setShorthandStart(1500);
    timed.attributes.setColor("#123456");
    // Loading a stored transcript makes every segment final and removes any colour, whatever the
    // input says.
    detail.handleSegmentsStructEvent({timed, seg("b", false)});
    EXPECT_TRUE(detail.state()->segments()[0].attributes.isFinal);
    EXPECT_FALSE(detail.state()->segments()[0].attributes.color().has_value());
    // Seeking uses the segment's start time, here 1500 ms, and reports an event.
    detail.seekToSegment(0);
    EXPECT_EQ(sought, 1500);
    EXPECT_EQ(LogReportUtils::lastEventId(), "FD2507002005");
    // Without a project the event's udmap holds no fileId.
    EXPECT_FALSE(LogReportUtils::lastEvent()["udmap"].contains("fileId"));  // no project shown
    ProjectInfo shown;
    shown.fileId = "f-1";
    shown.scene = "transcribe";
    detail.project = shown;
    detail.seekToSegment(1);
    // The second segment has no start time, so the seek goes to 0.
    EXPECT_EQ(sought, 0);
    EXPECT_EQ(LogReportUtils::lastEvent()["udmap"]["fileId"], "f-1");
    // The project's scene "transcribe" is reported as its file type.
    EXPECT_EQ(LogReportUtils::lastEvent()["udmap"]["fileType"], "录音转写");
    QSignalSpy scroll(&detail, &TranscribeLogic::scrollToParagraphRequested);
    // A negative index is ignored: no scroll request and no change of the current segment.
    detail.scrollToSegment(-1);
    EXPECT_EQ(scroll.count(), 0);
    detail.scrollToSegment(1);
    EXPECT_EQ(scroll.count(), 1);
    EXPECT_EQ(detail.state()->currentSegmentIndex(), 1);
}

TEST(TranslationView, ResultsReplaceOnlyAPartialLastSegment) {
    TranslationLogic logic;
    auto feed = [&](int type, const char* dst, const char* end = nullptr) {
        logic.handleAstTranscribeStructEvent(
            result(type, QString(dst), end ? std::optional<QString>(end) : std::nullopt), "en");
    };
    feed(1, "P1");
    feed(0, "F1");
    // The final replaced the partial "P1", and its text gained a leading space.
    EXPECT_EQ(texts(logic.state()), QStringList({" F1"}));
    // A paragraph-end flag appends a line break to the final's text.
    feed(0, "F2", "1");
    feed(1, "P2");
    feed(1, "P3");
    // "P3" replaced the partial "P2", since only a partial last segment is replaced.
    EXPECT_EQ(texts(logic.state()), QStringList({" F1", " F2\n", "P3"}));
    // A result without a target text gives an empty insert, not a missing one.
    EXPECT_EQ(TranslationLogic::convertCbbStruct2MirovaskStruct(result(0)).insert, "");

    // Unlike a stored transcript, a stored translation keeps the final colour after it is made
    // final.
    logic.handleTranslationStructEvent({seg("stored", false)});
    EXPECT_TRUE(logic.state()->segments().last().attributes.isFinal);
    EXPECT_EQ(logic.state()->segments().last().attributes.color(), "#00040A");
    // Starting again clears both the segments and the paragraph model.
    logic.onInit();
    EXPECT_EQ(logic.state()->segmentCount(), 0);
    EXPECT_EQ(logic.state()->paragraphs()->count(), 0);
}

TEST(ParagraphModel, RunsAreEscapedColouredAndDirected) {
    QList<Segment> segments = {seg("<b>x</b> & y"), seg("z", true, "cn_uyghur")};
    // A lowercase hex digit is accepted and written out in capitals.
    segments[0].attributes.setColor("#12AB3f");
    // "G" is not a hex digit, so the colour falls back to black.
    segments[1].attributes.setColor("#12345G");
    // Each item pairs a segment index with its text and language.
    Paragraph p{{}, {{0, "<b>x</b> & y", QString("en")}, {1, "z", QString("cn_uyghur")}}};
    const ParagraphText text = ParagraphText::from(p, segments);
    // A highlight index of -1 highlights nothing, and markup in the text is escaped rather than
    // drawn.
    EXPECT_EQ(ParagraphListModel::richText(text, 0, text.length(), -1),
              "<span style=\"color:#12AB3F\">&lt;b&gt;x&lt;/b&gt; &amp; y</span>"
              "<span style=\"color:#000000\">z</span>");
    // Highlighting segment 1 draws it in the partial colour instead of its own.
    EXPECT_TRUE(ParagraphListModel::richText(text, 0, text.length(), 1).contains("color:#0571E7\">z"));
    // One right-to-left item (cn_uyghur) makes the whole paragraph right-to-left.
    EXPECT_TRUE(text.rightToLeft);
    Segment noColour = seg("a");
    EXPECT_EQ(ParagraphText::colorOf(noColour), qRgb(0, 0, 0));
    // A colour followed by any further text is rejected as a whole, so nothing after it reaches
    // the markup.
    noColour.attributes.setColor("#00040A\" onload=\"x");
    EXPECT_EQ(ParagraphText::colorOf(noColour), qRgb(0, 0, 0));
}

// The incremental rows equal a full build after any sequence of live results and breaks.
TEST(ParagraphModel, IncrementalRowsEqualAFullBuild) {
    // A fixed seed makes the random sequence, and any failing step, repeat from run to run.
    QRandomGenerator random(14);
    const char* const samples[] = {"Hello there.",
                                   "however",
                                   "However, more.",
                                   "短句。",
                                   "首先",
                                   "x\ny",
                                   "\n",
                                   "2) next",
                                   "long sentence of words that goes on.",
                                   ""};
    for (int round = 0; round < 2; ++round) {
        TranscribeLogic transcribe;
        TranslationLogic translation;
        for (int step = 0; step < 400; ++step) {
            const QString text = QString::fromUtf8(samples[random.bounded(10)]);
            // About one result in three is a partial.
            const int type = random.bounded(3) == 0 ? 1 : 0;
            const QString language = random.bounded(2) ? "en" : "zh";
            transcribe.handleAstTranscribeStructEvent(words(type, text), language);
            translation.handleAstTranscribeStructEvent(result(type, text), language);
            // About one step in 25 ends the paragraph in both views.
            if (random.bounded(25) == 0) {
                transcribe.splitParagraph();
                translation.splitParagraph();
            }
            SCOPED_TRACE(step);
            // Each step is checked, so the first step where the incremental model diverges is
            // reported.
            ASSERT_NO_FATAL_FAILURE(expectFullBuild(*transcribe.state()->paragraphs(), transcribe.state()->segments(),
                                                    TranscriptParagraphBuilder()));
            ASSERT_NO_FATAL_FAILURE(expectFullBuild(*translation.state()->paragraphs(), translation.state()->segments(),
                                                    MultilingualParagraphBuilder()));
        }
    }
}

TEST(ParagraphModel, AResultChangesOnlyTheLastRows) {
    TranscribeLogic logic;
    // Each final ends with a line break, so each closes its own paragraph: 50 rows.
    for (int i = 0; i < 50; ++i) logic.handleAstTranscribeStructEvent(words(0, "sentence.\n"), "en");
    ParagraphListModel* model = logic.state()->paragraphs();
    ASSERT_EQ(model->count(), 50);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // The partial opens row 50, inserted once. Growing it only changes that row.
    logic.handleAstTranscribeStructEvent(words(1, "partial"), "en");
    logic.handleAstTranscribeStructEvent(words(1, "partial grows"), "en");
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 50);
    // Changes stay at the tail: only row 49 or later may be redrawn.
    for (const auto& args : changed) EXPECT_GE(args[0].toModelIndex().row(), 49);
    EXPECT_TRUE(model->data(model->index(50), ParagraphListModel::RichTextRole).toString().contains("partial grows"));
}

// A partial result that becomes final without a new piece of text (its paragraph closed by a
// language change or a swap, or a final result with the same words) is drawn again, in the final
// colour: the view redraws a row only when the model says it changed.
TEST(ParagraphModel, APartialMadeFinalIsDrawnAgainInTheFinalColour) {
    TranscribeLogic transcribe;
    TranslationLogic translation;
    struct Case {
        const char* name;
        TransViewState* state;
        std::function<void()> partial, makeFinal;
    } cases[] = {
        {"transcript closed by a language change", transcribe.state(),
         [&] { transcribe.handleAstTranscribeStructEvent(words(1, "今天我们"), "cn"); },
         [&] { transcribe.splitParagraph(); }},
        {"translation closed by a swap", translation.state(),
         [&] { translation.handleAstTranscribeStructEvent(result(1, QString("Sentence")), "en"); },
         [&] { translation.splitParagraph(); }},
        {"transcript final with the partial's words", transcribe.state(),
         [&] { transcribe.handleAstTranscribeStructEvent(words(1, "今天我们讨论进度。"), "cn"); },
         [&] { transcribe.handleAstTranscribeStructEvent(words(0, "今天我们讨论进度。"), "cn"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParagraphListModel* model = c.state->paragraphs();
        c.partial();
        // The last row holds the partial just fed.
        const int row = model->count() - 1;
        ASSERT_GE(row, 0);
        ASSERT_TRUE(model->data(model->index(row), ParagraphListModel::RichTextRole).toString().contains("#0571E7"));
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        c.makeFinal();
        // The row counts as redrawn when any dataChanged range covers it.
        const bool redrawn = std::any_of(changed.begin(), changed.end(), [&](const QList<QVariant>& args) {
            return args[0].toModelIndex().row() <= row && args[1].toModelIndex().row() >= row;
        });
        EXPECT_TRUE(redrawn);
        const QString drawn = model->data(model->index(row), ParagraphListModel::RichTextRole).toString();
        EXPECT_TRUE(drawn.contains("#00040A")) << drawn.toStdString();
        EXPECT_FALSE(drawn.contains("#0571E7")) << drawn.toStdString();
        // The lambda returns the index of the last segment to change.
        c.state->change([](QList<Segment>& list) {  // the next case starts on a closed paragraph
            AstSegmentUtil::closeParagraph(list);
            return int(list.size()) - 1;
        });
    }
}

TEST(ParagraphBlocks, ALongParagraphIsCutIntoBoundedBlocksBetweenItsRuns) {
    auto runs = [](const QStringList& texts) {
        // Each run gets its position as its segment index and the language "cn".
        Paragraph p{{3, 1}, {}};
        for (const QString& t : texts) p.items.append({int(p.items.size()), t, QString("cn")});
        return p;
    };
    struct Case {
        const char* name;
        QStringList runs;
        QList<QStringList> blocks;
    } cases[] = {
        {"within the bound: one block", {"aaaa", "bbbb"}, {{"aaaa", "bbbb"}}},
        {"each block filled as far as the bound allows", {"aaaa", "bbbb", "cc"}, {{"aaaa", "bbbb"}, {"cc"}}},
        {"a run that does not fit opens the next block", {"aaaaa", "bbbb", "c"}, {{"aaaaa"}, {"bbbb", "c"}}},
        {"a long run is cut after a sentence end",
         {"x", "一二三四。五六七八九十"},
         {{"x"}, {"一二三四。"}, {"五六七八九十"}}},
        {"or after a blank", {"aaaa bbbbbbbb"}, {{"aaaa "}, {"bbbbbbbb"}}},
        {"else at the bound", {"abcdefghijkl"}, {{"abcdefgh"}, {"ijkl"}}},
        {"never inside a surrogate pair",
         {QString("abcdefg") + QString::fromUtf8("𝒜") + "x"},
         {{"abcdefg"}, {QString::fromUtf8("𝒜") + "x"}}},
    };
    // With paragraph 5 and a bound of 8 units, runs fill a block while they fit, and a run too
    // long for one block starts a new block of its own. "x" + "一二三四。五六七八九十" is 1 + 11 = 12 units,
    // so "x" stays alone and the long run is cut after "。". At the bound, "abcdefg𝒜" would cut
    // inside the surrogate pair at 8, so the cut moves back to 7.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParagraphText text = ParagraphText::from(runs(c.runs), {});
        const QList<ParagraphRow> blocks = ParagraphRowUtil::blocks(text, 5, 0, 8);
        EXPECT_EQ(rowRuns(text, blocks), c.blocks);
        QString whole, drawn;
        for (const QString& r : c.runs) whole += r;
        for (const QStringList& b : rowRuns(text, blocks)) drawn += b.join(QString());
        for (int b = 0; b < blocks.size(); ++b) {
            EXPECT_EQ(blocks[b].paragraph, 5);
            // Only the last block carries the paragraph's end.
            EXPECT_EQ(blocks[b].endsParagraph, b == blocks.size() - 1) << "only the last has the gap below";
            EXPECT_EQ(blocks[b].from, blocks[b].contextFrom) << "drawn as they are";
            EXPECT_EQ(blocks[b].to, blocks[b].contextTo);
        }
        EXPECT_EQ(drawn, whole) << "the text complete and in order";
    }
    // A cut run keeps its segment's index in both blocks; the direction is the paragraph's.
    Paragraph mixed = runs({"aa", "bbbbbbbbbbbb"});
    // Only the first run is Arabic, yet the whole paragraph becomes right-to-left.
    mixed.items[0].language = QString("ar");
    const ParagraphText text = ParagraphText::from(mixed, {});
    const QList<ParagraphRow> blocks = ParagraphRowUtil::blocks(text, 0, 0, 8);
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[1].firstSegment, 1);
    EXPECT_EQ(blocks[2].firstSegment, 1);
    EXPECT_EQ(blocks[2].lastSegment, 1);
    EXPECT_TRUE(text.rightToLeft);
}

// With a small bound, the incremental rows equal a full build cut into blocks after any change.
TEST(ParagraphModel, BlocksOfLongParagraphsFollowEveryChange) {
    // A fixed seed keeps the sequence repeatable.
    QRandomGenerator random(21);
    const char* const samples[] = {
        "Hello there.", "However, more.", "短句。", "a long run of words that goes on.", "x\ny", "\n", ""};
    for (bool translation : {false, true}) {
        SCOPED_TRACE(translation ? "translation" : "transcript");
        QList<Segment> segments;
        std::unique_ptr<ParagraphBuilder> builder;
        if (translation)
            builder = std::make_unique<MultilingualParagraphBuilder>();
        else
            builder = std::make_unique<TranscriptParagraphBuilder>();
        const ParagraphBuilder& reference = *builder;
        ParagraphListModel model(&segments, std::move(builder), {20, 20});
        for (int step = 0; step < 400; ++step) {
            const QString text = QString::fromUtf8(samples[random.bounded(7)]);
            const bool final = random.bounded(3) != 0;
            // The index of the first changed segment, passed to the model so it rebuilds from
            // there.
            int from = int(segments.size());
            switch (random.bounded(4)) {
            case 0:  // a partial result replaced
                // A partial last segment is replaced from its own index. Otherwise the new segment
                // is appended after a final one.
                if (!segments.isEmpty() && !segments.last().attributes.isFinal) from = int(segments.size()) - 1;
                segments.resize(from);
                segments.append(seg(text, final));
                break;
            case 1:  // a segment in the middle changes (its colour, as a highlight does not)
                // With no segments there is nothing to change, so the step is skipped without
                // notifying the model.
                if (segments.isEmpty()) continue;
                from = random.bounded(int(segments.size()));
                segments[from].attributes.setColor("#00040A");
                break;
            default: segments.append(seg(text, final));
            }
            model.segmentsChanged(from);
            SCOPED_TRACE(step);
            ASSERT_NO_FATAL_FAILURE(expectFullBuild(model, segments, reference, {20, 20}));
        }
    }
}

TEST(ParagraphModel, AHighlightRedrawsOnlyTheBlocksHoldingItsSegment) {
    QList<Segment> segments;
    for (int i = 0; i < 20; ++i) segments << seg(QString(10, QChar('a' + i)));
    segments << seg(QString(50, 'z'));  // segment 20, longer than a block
    ParagraphListModel model(&segments, std::make_unique<TranscriptParagraphBuilder>(), {30, 30});
    model.segmentsChanged(0);
    ASSERT_EQ(model.count(), 9);  // seven blocks of three and two sentences, and the long one in two
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto changedRows = [&] {
        QList<int> rows;
        for (const auto& args : changed)
            for (int r = args[0].toModelIndex().row(); r <= args[1].toModelIndex().row(); ++r) rows << r;
        changed.clear();
        return rows;
    };
    // Segment 7 (the h's) lies in row 2, which holds segments 6 to 8 at three segments of 10 units
    // per block.
    model.setHighlight(7);
    EXPECT_EQ(changedRows(), QList<int>({2}));
    const QString drawn = model.data(model.index(2), ParagraphListModel::RichTextRole).toString();
    EXPECT_TRUE(drawn.contains("color:#0571E7\">hhhhhhhhhh")) << drawn.toStdString();
    // Only the highlighted segment takes the highlight colour.
    EXPECT_EQ(drawn.count("#0571E7"), 1);
    model.setHighlight(13);
    // Moving the highlight redraws the old row 2 to clear it and row 4, which holds segments 12 to
    // 14.
    EXPECT_EQ(changedRows(), QList<int>({2, 4}));
    model.setHighlight(20);
    // Segment 20 spans rows 7 and 8, and row 4 loses the old highlight.
    EXPECT_EQ(changedRows(), QList<int>({4, 7, 8}));
    // A segment cut over several rows is found at its first row.
    EXPECT_EQ(model.rowOfSegment(20), 7);
    // An index past the last segment has no row.
    EXPECT_EQ(model.rowOfSegment(21), -1);

    // The view is asked to bring the block holding the segment into view.
    TranscribeLogic logic;
    // Each "ten chars." segment is 10 units, so this many segments fill one block.
    const int perBlock = ParagraphRowUtil::kPieceLength / 10;
    QList<Segment> many;
    for (int i = 0; i < 3 * perBlock; ++i) many << seg("ten chars.");
    logic.handleSegmentsStructEvent(many);
    ASSERT_EQ(logic.state()->paragraphs()->count(), 3);
    QSignalSpy scroll(&logic, &TranscribeLogic::scrollToParagraphRequested);
    // A segment halfway into the second block lies in row 1, so the scroll goes there.
    logic.scrollToSegment(perBlock + perBlock / 2);
    ASSERT_EQ(scroll.count(), 1);
    EXPECT_EQ(scroll[0][0].toInt(), 1);
}
