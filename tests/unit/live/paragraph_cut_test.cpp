// Long paragraphs cut at their own lines: the text a row lays out is the text the styled text
// shows; every piece's drawn lines are the whole paragraph's lines (start, place, width) at every
// width and text size; a live result, a new layout and the worker's batches leave the rows a
// fresh cut would give.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "components/trans_view/transcribe_logic.h"
#include "resident_memory.h"
#include "utils/heap_release.h"
#include "utils/theme_util.h"

using namespace app;

namespace {

struct WholeLine {
    int from;
    qreal y, width;
};

// The lines of styled text as the view's text item lays it out.
QList<WholeLine> linesOf(const QString& html, const TextLayoutSpec& spec) {
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setHtml(html);
    QTextBlockFormat block;
    block.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
    for (QTextBlock b = document.begin(); b != document.end(); b = b.next()) QTextCursor(b).mergeBlockFormat(block);
    QFont font;
    font.setFamily(spec.fontFamily);
    font.setPixelSize(spec.pixelSize);
    document.setDefaultFont(font);
    QTextOption option;
    option.setAlignment(Qt::AlignJustify | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    document.setDefaultTextOption(option);
    document.setTextWidth(spec.width);
    document.size();
    QList<WholeLine> lines;
    const QTextLayout* layout = document.lastBlock().layout();
    for (int i = 0; i < layout->lineCount(); ++i)
        lines.append({layout->lineAt(i).textStart(), layout->lineAt(i).y(), layout->lineAt(i).naturalTextWidth()});
    return lines;
}

QString styled(const ParagraphText& text, int from, int to, const TextLayoutSpec& spec) {
    const QString runs = ParagraphListModel::richText(text, from, to, -1, spec.links);
    return text.rightToLeft ? "<div dir=\"rtl\">" + runs + "</div>" : runs;
}

// Every piece's drawn lines, laid out as its row lays them out, are the whole paragraph's lines,
// and the pieces follow one another.
void expectWholeLines(const ParagraphListModel& model, const TextLayoutSpec& spec) {
    for (int p = 0; p < model.paragraphs().size(); ++p) {
        const ParagraphText& text = model.paragraphs()[p].text;
        const QList<WholeLine> whole = linesOf(styled(text, 0, text.length(), spec), spec);
        int at = 0;
        for (const ParagraphRow& row : model.rows()) {
            if (row.paragraph != p) continue;
            SCOPED_TRACE(QStringLiteral("paragraph %1, row %2-%3").arg(p).arg(row.from).arg(row.to).toStdString());
            ASSERT_EQ(row.from, at) << "the rows follow one another";
            at = row.to;
            if (!row.cut()) continue;
            const QList<WholeLine> laid = linesOf(styled(text, row.contextFrom, row.contextTo, spec), spec);
            const auto first =
                std::find_if(whole.begin(), whole.end(), [&](const WholeLine& l) { return l.from == row.from; });
            ASSERT_NE(first, whole.end()) << "a piece starts at a line of the whole paragraph";
            qreal height = 0;
            for (const WholeLine& line : laid) {
                const int from = row.contextFrom + line.from;
                if (from < row.from || from >= row.to) continue;
                const auto same =
                    std::find_if(whole.begin(), whole.end(), [&](const WholeLine& l) { return l.from == from; });
                ASSERT_NE(same, whole.end()) << "a line of the piece starts where one of the whole does, at " << from;
                EXPECT_EQ(line.y - row.contextTop, same->y - first->y) << from;
                // Measured alike, so justified alike. Qt's line breaker estimates the right
                // bearing of the glyph before a break from the shaping runs around it, which a
                // piece lays out without the text before and after it: in mixes of scripts and
                // directions a line can measure 1 px more or less, its justified glyphs then sit
                // less than a pixel apart from the whole paragraph's.
                EXPECT_NEAR(line.width, same->width, 1.0) << from;
                height = line.y - row.contextTop;
            }
            if (row.linesHeight >= 0) {
                const auto next =
                    std::find_if(whole.begin(), whole.end(), [&](const WholeLine& l) { return l.from == row.to; });
                ASSERT_NE(next, whole.end()) << "a piece ends where a line of the whole starts";
                EXPECT_EQ(row.linesHeight, next->y - first->y);
                EXPECT_GT(row.linesHeight, height);
            }
        }
        EXPECT_EQ(at, text.length()) << "the text complete";
    }
}

Segment sentence(const QString& text, const QString& language = QStringLiteral("cn")) {
    Segment s{text, Attribute({.isFinal = true})};
    s.attributes.setShorthandLanguage(language);
    return s;
}

// Words of several scripts, a few longer than a line, and runs of white space.
QList<Segment> mixedTalk(int count, quint32 seed) {
    static const QStringList words = {QStringLiteral("会议"),
                                      QStringLiteral("讨论了"),
                                      QStringLiteral("计划，"),
                                      QStringLiteral("the"),
                                      QStringLiteral("budget"),
                                      QStringLiteral("2024"),
                                      QStringLiteral("(draft)"),
                                      QStringLiteral("“预算”"),
                                      QStringLiteral("antidisestablishmentarianism"),
                                      QStringLiteral("https://example.org/a/very/long/path/on"),
                                      QStringLiteral("。"),
                                      QStringLiteral("!"),
                                      QStringLiteral("  "),
                                      QStringLiteral("\t"),
                                      QStringLiteral("مرحبا"),
                                      QStringLiteral("بالعالم")};
    QRandomGenerator random(seed);
    QList<Segment> out;
    for (int i = 0; i < count; ++i) {
        QString text;
        for (int w = 0, n = 3 + random.bounded(12); w < n; ++w)
            text += words[random.bounded(int(words.size()))] + (random.bounded(3) ? " " : "");
        out << sentence(text);
    }
    return out;
}

TextLayoutSpec layoutOf(qreal width, int pixelSize, bool links = true) {
    return {width, ThemeUtil::fontFamily(), pixelSize, links};
}

}  // namespace

TEST(ParagraphText, RowsCountTheCharactersTheStyledTextShows) {
    // Every character of the basic plane between two others, and white space where the import
    // drops or joins it: the text of a paragraph is what the styled text holds, offset by offset.
    Paragraph paragraph;
    QString run;  // 64 characters a run
    for (char16_t u = 1; u < 0xFFFF; ++u) {
        const QChar c(u);
        if (c.isSurrogate()) continue;
        if (ParagraphText::breaksBlock(c)) {
            const QString text = QStringLiteral("a") + c + QStringLiteral("b");
            EXPECT_FALSE(ParagraphText::from(Paragraph{{}, {{0, text, {}}}}, {}).oneBlock) << int(u);
            continue;
        }
        run += QStringLiteral("a") + c + QStringLiteral("b");
        if (run.size() >= 3 * 64) paragraph.items.append({int(paragraph.items.size()), std::exchange(run, {}), {}});
    }
    paragraph.items.append({int(paragraph.items.size()), run, {}});
    for (const char* white : {"  \t leading", " joined ", " ", "\u3000ideographic\u2028\u00a0 end "})
        paragraph.items.append({int(paragraph.items.size()), QString::fromUtf8(white), QString("cn")});
    const ParagraphText text = ParagraphText::from(paragraph, {});
    ASSERT_TRUE(text.oneBlock);
    QTextDocument document;
    document.setHtml(ParagraphListModel::richText(text, 0, text.length(), -1, true));
    QString shown;
    for (const ParagraphItem& item : text.items) shown += item.text;
    ASSERT_EQ(shown.size(), text.length());
    const QString held = document.toRawText();
    const auto differs = std::mismatch(held.begin(), held.end(), shown.begin(), shown.end());
    EXPECT_EQ(held, shown) << "first difference at " << (differs.second - shown.begin());

    // Across runs: a blank that follows one is dropped, none at the paragraph's start.
    const ParagraphText joined = ParagraphText::from(
        Paragraph{{}, {{0, QStringLiteral(" a "), {}}, {1, QStringLiteral(" \tb"), {}}, {2, QStringLiteral("\n"), {}}}},
        {});
    EXPECT_EQ(joined.items[0].text, "a ");
    EXPECT_EQ(joined.items[1].text, "b");
    EXPECT_EQ(joined.items[2].text, " ");
    EXPECT_EQ(joined.ends, (QList<int>{2, 3, 4}));
    EXPECT_FALSE(
        ParagraphText::from(Paragraph{{}, {{0, QString("a") + QChar::ParagraphSeparator + "b", {}}}}, {}).oneBlock);
}

TEST(ParagraphCut, PiecesDrawTheWholeParagraphsLinesAtEveryWidthAndSize) {
    TranscribeState state;
    QList<Segment> talk = mixedTalk(120, 7);
    QList<Segment> arabic;
    for (int i = 0; i < 40; ++i)
        arabic << sentence(QStringLiteral("مرحبا بالعالم، الجملة %1 (test %1) عن الخطة. ").arg(i),
                           QStringLiteral("ar"));
    talk.last().insert = *talk.last().insert + "\n";
    state.appendAll(talk + arabic);
    ParagraphListModel* model = state.paragraphs();
    for (bool links : {true, false})
        for (qreal width : {300.0, 560.0, 852.0})
            for (int size : {14, 20, 24}) {
                SCOPED_TRACE(QStringLiteral("width %1, %2 px, links %3").arg(width).arg(size).arg(links).toStdString());
                const TextLayoutSpec spec = layoutOf(width, size, links);
                model->setTextLayout(spec);
                ASSERT_TRUE(QTest::qWaitFor([&] { return model->cutComplete(); }, 20000));
                EXPECT_GT(model->count(), 8);
                ASSERT_NO_FATAL_FAILURE(expectWholeLines(*model, spec));
            }
}

TEST(ParagraphCut, LiveResultsKeepThePiecesBeforeThemAndEqualAFreshCut) {
    const TextLayoutSpec spec = layoutOf(560, 14, false);
    TranscribeLogic logic;
    ParagraphListModel* model = logic.state()->paragraphs();
    model->setTextLayout(spec);
    QRandomGenerator random(3);
    const QList<Segment> words = mixedTalk(200, 11);
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        AstResultResponse result;
        result.type = step % 3 == 2 ? 0 : 1;  // two partial results, then the final one
        result.ws = QList<AstStructWsResponse>{
            AstStructWsResponse{{AstStructCwResponse{.w = *words[step].insert, .wp = "n"}}, 0, 0}};
        const QList<ParagraphRow> before = model->rows();
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        logic.handleAstTranscribeStructEvent(result, "cn");
        ASSERT_TRUE(model->cutComplete()) << "a result is cut at once";
        // Only the last pieces are drawn again.
        int redrawnFrom = model->count();
        for (const auto& args : changed) redrawnFrom = std::min(redrawnFrom, args[0].toModelIndex().row());
        EXPECT_GE(redrawnFrom, std::max(0, int(before.size()) - 3));
        // As a fresh cut of the same segments.
        QList<Segment> same = logic.state()->segments();
        ParagraphListModel fresh(&same, std::make_unique<TranscriptParagraphBuilder>());
        fresh.setTextLayout(spec);
        fresh.segmentsChanged(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.cutComplete(); }, 20000));
        ASSERT_EQ(model->rows(), fresh.rows());
    }
    EXPECT_GT(model->count(), 10);
    ASSERT_NO_FATAL_FAILURE(expectWholeLines(*model, spec));
}

TEST(ParagraphCut, TheWorkerCutsTheRestAndDropsWhatAChangeMadeStale) {
    // Far more than is cut at once: the worker cuts the rest in batches while the rows in sight
    // stand cut; a change while it runs leaves the rows a fresh cut gives.
    QList<Segment> segments;
    for (int i = 0; i < 1200; ++i)
        segments << sentence(QStringLiteral("第%1句：会议讨论了下一季度的计划与预算安排。").arg(i));
    ParagraphListModel model(&segments, std::make_unique<TranscriptParagraphBuilder>());
    model.segmentsChanged(0);
    const TextLayoutSpec spec = layoutOf(560, 20);
    QSignalSpy finished(&model, &ParagraphListModel::cutFinished);
    model.setTextLayout(spec);
    ASSERT_TRUE(model.rows().first().cut()) << "the first rows are cut at once";
    ASSERT_FALSE(model.cutComplete()) << "the rest waits for the worker";
    segments << sentence(QStringLiteral("最后一句。"));
    model.segmentsChanged(int(segments.size()) - 1);
    ASSERT_TRUE(finished.wait(20000) || model.cutComplete());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.cutComplete(); }, 20000));

    QList<Segment> same = segments;
    ParagraphListModel fresh(&same, std::make_unique<TranscriptParagraphBuilder>());
    fresh.setTextLayout(spec);
    fresh.segmentsChanged(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.cutComplete(); }, 20000));
    EXPECT_EQ(model.rows(), fresh.rows());

    // Another width cuts again; a paragraph the styled text would split is drawn in blocks.
    model.setTextLayout(layoutOf(852, 14));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.cutComplete(); }, 20000));
    ASSERT_NO_FATAL_FAILURE(expectWholeLines(model, layoutOf(852, 14)));
    segments.last().insert = QStringLiteral("分段") + QChar::ParagraphSeparator + QStringLiteral("之后。");
    model.segmentsChanged(int(segments.size()) - 1);
    EXPECT_TRUE(model.cutComplete());
    EXPECT_FALSE(std::any_of(model.rows().begin(), model.rows().end(), [](const ParagraphRow& r) { return r.cut(); }));
}

TEST(ParagraphCut, AWorkerStoppedWhenItsScreenGoesGivesItsMemoryBack) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator keeps freed memory in its quarantine";
#endif
    // The screen's own trim runs as it goes, before the worker has ended its batch and let go of
    // the paragraph and its layouts: those would stay with the process.
    HeapRelease::fixThresholds();
    const TextLayoutSpec spec = layoutOf(560, 14);
    {
        QList<Segment> warm{sentence(QStringLiteral("会议讨论了下一季度的计划与预算安排。").repeated(40))};
        ParagraphListModel model(&warm, std::make_unique<TranscriptParagraphBuilder>());
        model.segmentsChanged(0);
        model.setTextLayout(spec);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.cutComplete(); }, 20000));
    }
    HeapRelease::releaseNow();
    const double before = residentMb();
    {
        auto segments = std::make_unique<QList<Segment>>();
        for (int i = 0; i < 200000; ++i)
            *segments << sentence(QStringLiteral("第%1句：会议讨论了下一季度的计划与预算安排。").arg(i));
        auto model =
            std::make_unique<ParagraphListModel>(segments.get(), std::make_unique<TranscriptParagraphBuilder>());
        model->segmentsChanged(0);
        model->setTextLayout(spec);
        QTest::qWait(300);  // the worker cuts a few batches
        ASSERT_FALSE(model->cutComplete());
        model.reset();
        segments.reset();
        HeapRelease::releaseNow();  // as the screen does when it goes
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return residentMb() < before + 20; }, 3000))
        << "before " << before << " MB, after " << residentMb() << " MB";
}

// The rows a cut from the paragraphs' start gives.
QList<ParagraphRow> freshCut(const QList<Segment>& segments, const TextLayoutSpec& spec) {
    QList<Segment> same = segments;
    ParagraphListModel fresh(&same, std::make_unique<TranscriptParagraphBuilder>());
    fresh.setTextLayout(spec);
    fresh.segmentsChanged(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fresh.cutComplete(); }, 60000));
    return fresh.rows();
}

TEST(ParagraphCut, RowsInSightAheadOfTheCutAreCutAtOnceAndThenAsFromTheStart) {
    // One paragraph far longer than what is cut at once: the view goes to rows the cutting has not
    // reached (a drag of the scroll bar) right after the layout is set, at one place or several,
    // one a little after the first, close enough to cut on to it. The text in sight is drawn in
    // pieces at once, a part cut on its own; when the cutting from the start reaches such a part it
    // cuts it again from there, so the paragraph ends as the one block a cut from its start gives.
    const QList<Segment> segments = mixedTalk(2500, 5);
    const TextLayoutSpec spec = layoutOf(560, 14);
    const QList<ParagraphRow> fromTheStart = freshCut(segments, spec);
    const QList<QList<double>> jumps = {{0.5}, {0.97}, {0.5, 0.8, 0.52}};
    for (const QList<double>& places : jumps) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<double>(places.begin(), places.end())));
        QList<Segment> shown = segments;
        ParagraphListModel model(&shown, std::make_unique<TranscriptParagraphBuilder>());
        model.segmentsChanged(0);
        model.setTextLayout(spec);
        ASSERT_EQ(model.paragraphs().size(), 1);
        const int length = model.paragraphs()[0].text.length();
        for (double place : places) {
            SCOPED_TRACE(place);
            ASSERT_FALSE(model.cutComplete()) << "the worker is still far behind";
            // Rows in sight: those that draw the text from this place on, a screen of it.
            const int from = int(place * length), to = std::min(length, from + 2500);
            const int first = int(std::find_if(model.rows().begin(), model.rows().end(),
                                               [&](const ParagraphRow& row) { return row.to > from; }) -
                                  model.rows().begin());
            int last = first;
            while (last + 1 < model.count() && model.rows()[last + 1].from < to) ++last;
            model.cutInSight(first, last);
            for (const ParagraphRow& row : model.rows())
                if (row.to > from && row.from < to) EXPECT_TRUE(row.cut()) << "in sight at " << row.from;
        }
        ASSERT_FALSE(model.paragraphs()[0].ahead.isEmpty()) << "a part cut on its own";
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.cutComplete(); }, 60000));
        EXPECT_TRUE(model.paragraphs()[0].ahead.isEmpty());
        ASSERT_NO_FATAL_FAILURE(expectWholeLines(model, spec));
        const auto differs =
            std::mismatch(model.rows().begin(), model.rows().end(), fromTheStart.begin(), fromTheStart.end());
        EXPECT_EQ(model.rows(), fromTheStart)
            << "first difference at row " << (differs.first - model.rows().begin()) << ": "
            << (differs.first != model.rows().end() ? differs.first->from : -1) << "-"
            << (differs.first != model.rows().end() ? differs.first->to : -1) << " against "
            << (differs.second != fromTheStart.end() ? differs.second->from : -1) << "-"
            << (differs.second != fromTheStart.end() ? differs.second->to : -1);
    }
}

TEST(ParagraphCut, AnotherLayoutCutsTheParagraphWholeAgain) {
    QList<Segment> segments = mixedTalk(2500, 5);
    ParagraphListModel model(&segments, std::make_unique<TranscriptParagraphBuilder>());
    model.segmentsChanged(0);
    model.setTextLayout(layoutOf(560, 14));
    const int length = model.paragraphs()[0].text.length();
    const int first = int(std::find_if(model.rows().begin(), model.rows().end(),
                                       [&](const ParagraphRow& row) { return row.to > length / 2; }) -
                          model.rows().begin());
    model.cutInSight(first, first + 3);
    ASSERT_FALSE(model.paragraphs()[0].ahead.isEmpty());
    model.setTextLayout(layoutOf(852, 20));
    EXPECT_TRUE(model.paragraphs()[0].ahead.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.cutComplete(); }, 60000));
    ASSERT_NO_FATAL_FAILURE(expectWholeLines(model, layoutOf(852, 20)));
}

TEST(ParagraphCut, ALayoutChangeTellsTheViewInAFewChanges) {
    // Many cut paragraphs: the view hears of the new layout in a few changes, not one per
    // paragraph (it merges each into those before it: quadratic), and the rows end as a fresh cut.
    QList<Segment> segments;
    for (int i = 0; i < 1200; ++i)
        segments << sentence(
            QStringLiteral("第%1段：会议讨论了下一季度的计划与预算安排，各部门汇报了进展。").arg(i).repeated(30) +
            "\n");
    ParagraphListModel model(&segments, std::make_unique<TranscriptParagraphBuilder>());
    model.segmentsChanged(0);
    model.setTextLayout(layoutOf(560, 14));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.cutComplete(); }, 60000));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const TextLayoutSpec wider = layoutOf(852, 14);
    model.setTextLayout(wider, model.count() / 2);
    // Two changes for the blocks, and those of the paragraphs in sight that are cut at once.
    const int cutAtOnce = ParagraphListModel::kCutAtOnce / int(model.paragraphs()[0].text.length()) + 1;
    EXPECT_LE(changed.size() + inserted.size() + removed.size(), 2 * 3 + 2 * cutAtOnce);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.cutComplete(); }, 60000));
    QList<Segment> same = segments;
    ParagraphListModel fresh(&same, std::make_unique<TranscriptParagraphBuilder>());
    fresh.setTextLayout(wider);
    fresh.segmentsChanged(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fresh.cutComplete(); }, 60000));
    EXPECT_EQ(model.rows(), fresh.rows());
}
