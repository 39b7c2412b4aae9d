// A long paragraph drawn by the transcript list in pieces, next to the same paragraph drawn whole
// by one text item (as styled text: each run escaped in its colour, the highlight blue, links on
// a view that takes taps, right to left for Arabic): at three widths and the three text sizes,
// changed on the same list, without a highlight, with one inside a piece and with one on a
// sentence that crosses a cut, and after the list's own glide to its end, the two pictures are the
// same, pixel for pixel.
#include <gtest/gtest.h>

#include <QMap>
#include <QQuickItemGrabResult>
#include <QTest>

#include "components/trans_view/transcribe_logic.h"
#include "quick_fixture.h"
#include "temp_home.h"

using namespace app;
using testing_support::waitUntil;

namespace {

struct PictureRun {
    QString text;
    QString color;  // the segment's colour; empty: none
};

struct PictureCase {
    const char* id;
    QList<QList<PictureRun>> paragraphs;
    QString language;
    bool tappable;
};

// The case's name in the test's name and messages.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.id; }

constexpr int kPictureHeight = 900;

// The paragraph as one text item draws it.
QString wholeParagraph(const QList<PictureRun>& runs, int firstSegment, int highlight, bool links, bool rightToLeft) {
    QString out;
    for (int i = 0; i < runs.size(); ++i) {
        const int segment = firstSegment + i;
        const QString color = segment == highlight                      ? QStringLiteral("#0571E7")
                              : QColor::isValidColorName(runs[i].color) ? runs[i].color.toUpper()
                                                                        : QStringLiteral("#000000");
        const QString run =
            QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color, runs[i].text.toHtmlEscaped());
        out +=
            links ? QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\">%2</a>").arg(segment).arg(run) : run;
    }
    return rightToLeft ? "<div dir=\"rtl\">" + out + "</div>" : out;
}

// The items drawn each on its own (clipped at its edges as an image, whatever clips it in the
// window).
std::pair<QImage, QImage> grabItems(QQuickItem* a, QQuickItem* b) {
    const auto first = a->grabToImage(), second = b->grabToImage();
    if (!first || !second) return {};
    a->window()->grabWindow();  // draws the window, and the grabs with it
    waitUntil([&] { return !first->image().isNull() && !second->image().isNull(); });
    return {first->image(), second->image()};
}

// Sentences of `count` pieces of a pattern, numbered.
QList<PictureRun> sentences(int count, const QString& pattern, const QStringList& colors = {}) {
    QList<PictureRun> out;
    for (int i = 0; i < count; ++i)
        out.append({pattern.arg(i + 1), colors.isEmpty() ? QString() : colors[i % colors.size()]});
    return out;
}

const std::vector<PictureCase>& pictureCases() {
    static const std::vector<PictureCase> cases = {
        {"ChineseOf4KBAfterAShortParagraph",
         {{{QStringLiteral("开场。"), {}}},
          sentences(40,
                    QStringLiteral("第%1句：会议讨论了下一季度的计划、预算与“人员安排”（草案），各部门汇报了进展。"))},
         QStringLiteral("cn"),
         true},
        {"EnglishWithWordsLongerThanALine",
         {sentences(16, QStringLiteral("Sentence %1 weighs antidisestablishmentarianism against "
                                       "pneumonoultramicroscopicsilicovolcanoconiosis, see "
                                       "https://example.org/a/very/long/path/that/keeps/going/on/and/on. "))},
         QStringLiteral("en"),
         true},
        {"ArabicRightToLeftWithLatinDigitsAndBrackets",
         {sentences(30, QStringLiteral("مرحبا بالعالم، هذه الجملة رقم %1 (test %1) تتحدث عن الخطة والميزانية. "))},
         QStringLiteral("ar"),
         true},
        {"RunsInTheirOwnColoursWithoutLinks",
         {sentences(60, QStringLiteral("第%1段mixed with Latin words；"),
                    {QStringLiteral("#00040A"), QStringLiteral("#0571E7"), QStringLiteral("#12ab3f"),
                     QStringLiteral("#12345G")})},
         QStringLiteral("cn"),
         false},
    };
    return cases;
}

class ParagraphPicture : public ::testing::TestWithParam<PictureCase> {
protected:
    void load(const PictureCase& c) {
        QList<Segment> segments;
        for (int p = 0; p < c.paragraphs.size(); ++p)
            for (int i = 0; i < c.paragraphs[p].size(); ++i) {
                const bool endsParagraph = i == c.paragraphs[p].size() - 1 && p + 1 < c.paragraphs.size();
                Segment s{c.paragraphs[p][i].text + (endsParagraph ? "\n" : ""),
                          Attribute({.isFinal = true,
                                     .shorthandStart = int64_t(segments.size()) * 1000,
                                     .shorthandEnd = int64_t(segments.size()) * 1000 + 900,
                                     .shorthandLanguage = c.language})};
                if (!c.paragraphs[p][i].color.isEmpty()) s.attributes.setColor(c.paragraphs[p][i].color);
                segments << s;
            }
        root = window.load(
            "import QtQuick\nimport Tallivox\n"
            "Row {\n"
            "    id: root\n"
            "    spacing: 20\n"
            "    property real columnWidth: 560\n"
            "    property int mode: 0\n"
            "    property var paragraphs: []\n"
            "    Item {\n"
            "        objectName: \"whole\"\n"
            "        width: root.columnWidth; height: 900; clip: true\n"
            "        Column {\n"
            "            objectName: \"column\"\n"
            "            width: root.columnWidth\n"
            "            Repeater {\n"
            "                model: root.paragraphs\n"
            "                Item {\n"
            "                    required property string modelData\n"
            "                    width: root.columnWidth\n"
            "                    height: text.contentHeight + 8\n"
            "                    Text {\n"
            "                        id: text\n"
            "                        width: root.columnWidth\n"
            "                        text: parent.modelData\n"
            "                        textFormat: Text.RichText\n"
            "                        wrapMode: Text.Wrap\n"
            "                        horizontalAlignment: Text.AlignJustify\n"
            "                        font.family: ThemeUtil.fontFamily\n"
            "                        font.pixelSize: [14, 20, 24][root.mode]\n"
            "                        lineHeightMode: Text.ProportionalHeight\n"
            "                        lineHeight: 1.6\n"
            "                    }\n"
            "                }\n"
            "            }\n"
            "        }\n"
            "    }\n"
            "    TransParagraphList {\n"
            "        objectName: \"pieces\"\n"
            "        width: root.columnWidth; height: 900\n"
            "        fontSizeMode: root.mode\n"
            "    }\n"
            "}");
        ASSERT_TRUE(root);
        pieces = window.find("pieces");
        whole = window.find("whole");
        column = window.find("column");
        // The list of the case before is gone with its window content: its state may go now.
        state = std::make_unique<TranscribeState>();
        state->appendAll(segments);
        pieces->setProperty("tappable", c.tappable);
        pieces->setProperty("viewState", QVariant::fromValue(static_cast<TransViewState*>(state.get())));
        current = c;
        showHighlight(-1);
    }

    void showHighlight(int segment) {
        state->setCurrentSegmentIndex(segment);
        QStringList texts;
        int first = 0;
        for (const QList<PictureRun>& runs : current.paragraphs) {
            texts << wholeParagraph(runs, first, segment, current.tappable, current.language == "ar");
            first += int(runs.size());
        }
        root->setProperty("paragraphs", texts);
    }

    // Both columns scrolled through a screen at a time (the last one ends at the end, as far as
    // the list scrolls), each screen the same picture.
    void expectSamePictures(const QString& what) {
        SCOPED_TRACE(what.toStdString());
        ASSERT_TRUE(waitUntil([&] { return state->paragraphs()->cutComplete(); }));
        window.view().grabWindow();  // lays both columns out
        const qreal height = column->childrenRect().height();
        const qreal lastY = std::max<qreal>(0, height - kPictureHeight);
        // A list keeps the rows in sight where they are when rows change, so its content may
        // start above 0: the first row's place is where the paragraphs start.
        QMetaObject::invokeMethod(pieces, "positionViewAtBeginning");
        const qreal top = pieces->property("contentY").toReal();
        int screen = 0;
        for (qreal y = 0;; y = std::min(y + kPictureHeight, lastY), ++screen) {
            pieces->setProperty("contentY", top + y);
            column->setY(-y);
            const auto [a, b] = grabItems(whole, pieces);
            ASSERT_FALSE(a.isNull());
            ASSERT_EQ(a.size(), b.size());
            if (a != b) {
                const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOTS");
                if (!folder.isEmpty()) {
                    a.save(folder + "/paragraph_picture_whole.png");
                    b.save(folder + "/paragraph_picture_pieces.png");
                }
                int differing = 0, firstRow = -1;
                for (int row = 0; row < a.height(); ++row)
                    for (int x = 0; x < a.width(); ++x)
                        if (a.pixel(x, row) != b.pixel(x, row) && ++differing == 1) firstRow = row;
                FAIL() << differing << " pixels differ on screen " << screen << ", the first in row " << firstRow;
            }
            if (y >= lastY) break;
        }
        // The last piece ends where the whole paragraph does (the list's own extent is an estimate).
        QQuickItem* last = nullptr;
        QMetaObject::invokeMethod(pieces, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, last),
                                  Q_ARG(int, state->paragraphs()->count() - 1));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->y() + last->height() - top, height);
        // Back at the top, a screen at a time, before the next change: a list that jumps or whose
        // rows above the ones in sight change moves its origin, and text drawn at other
        // coordinates comes out at other sub-pixel phases (the renderer's float arithmetic),
        // whole paragraph or pieces alike.
        for (qreal y = lastY; y > 0;) {
            y = std::max<qreal>(0, y - kPictureHeight);
            pieces->setProperty("contentY", top + y);
            window.view().grabWindow();  // lays the rows out on the way
        }
        column->setY(0);
    }

    // Glided to its end by the list's own scroll, where the rows stand at parts of a pixel, the
    // rows settle on the pixels of the whole paragraphs' picture at the same place.
    void expectSamePictureAfterGlide() {
        QMetaObject::invokeMethod(pieces, "positionViewAtBeginning");
        const qreal top = pieces->property("contentY").toReal();
        QObject* scroll = pieces->findChild<QObject*>("paragraphScroll");
        ASSERT_TRUE(scroll);
        QMetaObject::invokeMethod(pieces, "scrollToEnd", Q_ARG(QVariant, 300));
        ASSERT_TRUE(scroll->property("running").toBool());
        ASSERT_TRUE(waitUntil([&] { return !scroll->property("running").toBool(); }));
        column->setY(top - pieces->property("contentY").toReal());
        const auto [a, b] = grabItems(whole, pieces);
        ASSERT_FALSE(a.isNull());
        int differing = 0;
        for (int row = 0; row < a.height(); ++row)
            for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, row) != b.pixel(x, row);
        EXPECT_EQ(differing, 0) << "pixels differ after the glide to " << column->y();
        column->setY(0);
    }

    // A segment of the long paragraph drawn inside one piece, and one that crosses from a piece
    // into the next.
    std::pair<int, int> insideAndAcross() const {
        const QList<ParagraphRow>& rows = state->paragraphs()->rows();
        QMap<int, int> holders;  // segment: the pieces that draw it
        for (const ParagraphRow& row : rows)
            if (row.cut())
                for (int s = row.firstSegment; s <= row.lastSegment; ++s) ++holders[s];
        int inside = -1, across = -1;
        for (auto it = holders.begin(); it != holders.end(); ++it) {
            if (inside < 0 && it.value() == 1 && it.key() > holders.firstKey()) inside = it.key();
            if (across < 0 && it.value() == 2) across = it.key();
        }
        return {inside, across};
    }

    std::unique_ptr<TranscribeState> state;  // outlives the window's list that shows it
    kit_testing::QuickWindow window{1800, 960};
    PictureCase current;
    QQuickItem* root = nullptr;
    QQuickItem* pieces = nullptr;
    QQuickItem* whole = nullptr;
    QQuickItem* column = nullptr;
};

TEST_P(ParagraphPicture, PiecesOfALongParagraphDrawItsWholePicture) {
    const PictureCase& c = GetParam();
    int crossings = 0;
    load(c);
    ASSERT_FALSE(HasFatalFailure());
    for (qreal width : {300.0, 560.0, 852.0})
        for (int mode : {0, 1, 2}) {
            const QString size = QStringLiteral("width %1, %2 px").arg(width).arg(QList{14, 20, 24}[mode]);
            root->setProperty("columnWidth", width);
            root->setProperty("mode", mode);
            ASSERT_NO_FATAL_FAILURE(expectSamePictures(size));
            ASSERT_GT(state->paragraphs()->count(), c.paragraphs.size() + 1) << "drawn in pieces";
            const auto [inside, across] = insideAndAcross();
            ASSERT_GE(inside, 0);
            showHighlight(inside);
            ASSERT_NO_FATAL_FAILURE(expectSamePictures(size + ", highlight inside a piece"));
            if (across >= 0) {  // a cut may fall between sentences on every line of a width
                showHighlight(across);
                ASSERT_NO_FATAL_FAILURE(expectSamePictures(size + ", highlight across a cut"));
                ++crossings;
            }
            showHighlight(-1);
        }
    EXPECT_GT(crossings, 0) << "a sentence crossed a cut at some width and size";
    expectSamePictureAfterGlide();
}

INSTANTIATE_TEST_SUITE_P(Paragraphs, ParagraphPicture, ::testing::ValuesIn(pictureCases()),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.id); });

}  // namespace
