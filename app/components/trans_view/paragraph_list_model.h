#pragma once
// The paragraphs of a transcript as list rows (paragraph_rows.h), kept up to date incrementally:
// a change at the end of the segment list rebuilds only the paragraphs from the one it can
// affect, and of a long paragraph only the pieces from the first change on, so appending a result
// costs the same at 50 segments as at 5,000 and after hours without a paragraph break; a
// highlight redraws only the rows holding it.
//
// The view tells the model its text layout (width, font, links); long paragraphs are then cut at
// their lines: the rows in sight and the next ones at once, the rest on a worker, batch by batch.
#include <QAbstractListModel>
#include <QQmlEngine>
#include <memory>

#include "paragraph_cut_runner.h"

namespace app {

class ParagraphListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a transcript or translation state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RichTextRole = Qt::UserRole + 1,
        RightToLeftRole,
        LinkedTextRole,
        EndsParagraphRole,
        ContextTopRole,
        LinesHeightRole
    };
    static constexpr const char* kHighlightColor = "#0571E7";
    // Text cut at once when the layout changes or a paragraph grows; the rest is cut on a worker.
    static constexpr int kCutAtOnce = 12000;
    // Rows either side of the first row in sight whose paragraphs' cut is told change by change
    // when it is taken in: those the view has built, with room for a scroll under way.
    static constexpr int kRowsNearSight = 64;

    // `segments` is the owner's list, read in place; the owner reports every change.
    ParagraphListModel(const QList<Segment>* segments, std::unique_ptr<ParagraphBuilder> builder,
                       ParagraphLengths lengths = {}, QObject* parent = nullptr);
    ~ParagraphListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }

    // The segments from `from` on changed (replaced, appended or removed).
    void segmentsChanged(int from);
    // The paragraphs of the whole list, built elsewhere (a stored transcript read on a worker)
    // with this model's builder and lengths; the list was empty before.
    void install(ParagraphContent content);
    void setHighlight(int segmentIndex);
    // The first row holding a piece of the segment, or -1.
    int rowOfSegment(int segmentIndex) const;

    // The view's text layout; long paragraphs are cut again at their lines, from the paragraph of
    // `firstVisibleRow` on first.
    Q_INVOKABLE void setTextLayout(qreal width, const QString& fontFamily, int pixelSize, bool links,
                                   int firstVisibleRow = 0);
    void setTextLayout(const TextLayoutSpec& spec, int firstVisibleRow = 0);
    const TextLayoutSpec& textLayout() const { return spec_; }
    // The rows the view shows: those not cut yet are cut at once (a part of a paragraph that the
    // cutting has not reached is cut on its own, from a line of its own), the rest then on the
    // worker from there on.
    Q_INVOKABLE void cutInSight(int firstRow, int lastRow);
    // Whether every long paragraph is cut at its lines (for the current layout).
    bool cutComplete() const;

    // The reader's place, which the view keeps while the cut changes rows: the paragraph of a row,
    // where the row's line at height `y` (from the row's top) starts in it, the row that now holds
    // that place, and the top of its line there (-1 when none).
    Q_INVOKABLE int paragraphOf(int row) const;
    Q_INVOKABLE int lineAt(int row, qreal y) const;
    Q_INVOKABLE int rowOfText(int paragraph, int offset) const;
    Q_INVOKABLE qreal lineTop(int row, int offset) const;

    const QList<ParagraphRow>& rows() const { return rows_; }
    const QList<ShownParagraph>& paragraphs() const { return paragraphs_; }

    // The paragraphs of `segments` and their rows as a full build gives them without a layout.
    static ParagraphContent build(const QList<Segment>& segments, const ParagraphBuilder& builder,
                                  ParagraphLengths lengths = {});
    // The runs of [from, to) as styled text: every piece escaped, in its own colour, the
    // highlighted segment in the highlight colour; with `links`, each run a link to its segment's
    // index (for the views that take taps).
    static QString richText(const ParagraphText& text, int from, int to, int highlight, bool links = false);

signals:
    void countChanged();
    // Cutting at the lines reached the end of every long paragraph.
    void cutFinished();
    // The cut is about to change rows, and has changed them (once for changes made together).
    void rowsAboutToBeCut();
    void rowsCut();

private:
    class CutChange;
    class ParagraphRows;
    // The lines a row draws.
    QList<LaidLine> linesOf(const ParagraphRow& row) const;
    // The rows of a paragraph that changed, with the layout's pieces from `before` (the paragraph
    // it replaces, with its rows) kept up to `differs`, their first difference; cuts what `budget`
    // allows.
    QList<ParagraphRow> rowsOf(ShownParagraph& paragraph, int index, const ShownParagraph* before,
                               const QList<ParagraphRow>& beforeRows, int differs, int& budget) const;
    // Cuts the paragraph on from where it stands, at most `budget` units of text.
    void cutNow(int paragraph, int& budget);
    // The same from the cut point of front `front` (-1: the paragraph's `cutAt`) up to its part's end.
    void cutFront(int paragraph, int front, int& budget);
    // The pieces cut from the front's point up to `to` take the place of the paragraph's rows there.
    void applyCut(int paragraph, int front, LineCutPoint to, QList<ParagraphRow> pieces, ParagraphRows& rows);
    // A front whose cut went into the part after it goes on from where that part stands cut once
    // it meets that part's own cut (CutJoins); a part it went past is gone; otherwise the part now
    // starts at its first piece the cut has not reached.
    void joinFronts(int paragraph, ParagraphRows& rows);
    CutJoins joinsOf(int paragraph) const;
    // A batch of the worker's run, or its end. The rows the worker cuts are out of the view's
    // sight (those in sight are cut at once), so they change nothing it shows: each change would
    // only have the view lay its rows out again and draw a frame with the same picture. They are
    // held until the run ends or the rows are needed (the view moves, the text or the layout
    // changes), and taken in then as one change.
    void arrive(const ParagraphCutBatch& batch);
    void hold(const ParagraphCutBatch& batch);
    void takeHeld();
    // Held batches of paragraphs next to each other (in paragraph order), as one change.
    void takeInOnePass(const QList<ParagraphCutBatch>& held);
    // A batch of a cut, into the paragraph's rows: its pieces take the place of the rows it covers.
    void take(const ParagraphCutBatch& batch, ParagraphRows& rows);
    void cutFrom(int firstParagraph);
    void startRunner();
    // The rows [first, first + count) become `fresh`; a row equal to the one it replaces is not
    // drawn again when `keep` allows it.
    void replaceRows(int first, int count, const QList<ParagraphRow>& fresh, const QList<bool>& keep = {});
    std::pair<int, int> rowRange(int paragraph) const;
    bool isLong(const ParagraphText& text) const { return text.length() > lengths_.whole; }
    // Whether the paragraph is drawn in pieces cut at its lines (a long one, laid out as one block,
    // once the view's layout is known).
    bool cutsAtLines(const ParagraphText& text) const { return isLong(text) && spec_.isValid() && text.oneBlock; }

    const QList<Segment>* segments_;
    std::unique_ptr<ParagraphBuilder> builder_;
    ParagraphLengths lengths_;
    QList<ShownParagraph> paragraphs_;
    QList<ParagraphRow> rows_;
    int highlight_ = -1;
    TextLayoutSpec spec_;
    // Where the worker starts: the paragraph in sight when the layout changed or the view moved, and
    // the place in it.
    int firstToCut_ = 0;
    int firstOffsetToCut_ = 0;
    int cutChanges_ = 0;               // CutChange's under way
    QList<ParagraphCutBatch> held_;    // in the order they came, those that follow each other joined
    std::pair<int, int> sight_{0, 0};  // the first row in sight when the view last moved: paragraph, text
    ParagraphCutRunner runner_;
};

}  // namespace app
