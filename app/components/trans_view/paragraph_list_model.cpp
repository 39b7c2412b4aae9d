#include "paragraph_list_model.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace app {
namespace {

const QList<int> kAllRoles = {ParagraphListModel::RichTextRole,   ParagraphListModel::RightToLeftRole,
                              ParagraphListModel::LinkedTextRole, ParagraphListModel::EndsParagraphRole,
                              ParagraphListModel::ContextTopRole, ParagraphListModel::LinesHeightRole};

// Cuts the text from `at` on while `budget` lasts (one piece at least), up to its end or one of
// `joins`; false when it cannot be cut.
bool cutWithin(const ParagraphText& text, int paragraph, const TextLayoutSpec& spec, int pieceLength, LineCutPoint& at,
               int& budget, QList<ParagraphRow>& out, const CutJoins* joins = nullptr) {
    while (at.from < text.length() && budget > 0) {
        const int before = at.from;
        if (!ParagraphLineCutter::cut(text, paragraph, spec, at, pieceLength, std::max(1, budget / pieceLength), out,
                                      joins))
            return false;
        budget -= at.from - before;
        if (joins && joins->contains(at)) break;
    }
    return true;
}

}  // namespace

// Rows the cut changes together: the view hears of them before the first and after the last.
class ParagraphListModel::CutChange {
public:
    explicit CutChange(ParagraphListModel* model) : model_(model) {
        if (model_->cutChanges_++ == 0) emit model_->rowsAboutToBeCut();
    }
    ~CutChange() {
        if (--model_->cutChanges_ == 0) emit model_->rowsCut();
    }
    CutChange(const CutChange&) = delete;
    CutChange& operator=(const CutChange&) = delete;

private:
    ParagraphListModel* model_;
};

// The rows of one paragraph as a cut changes them: the model's own, each change told to the view
// at once, or a copy that is put back with the other paragraphs' in one change (takeHeld).
class ParagraphListModel::ParagraphRows {
public:
    ParagraphRows(ParagraphListModel* model, int paragraph) : list_(model->rows_), model_(model) {
        std::tie(begin_, end_) = model->rowRange(paragraph);
    }
    explicit ParagraphRows(QList<ParagraphRow>& copy) : list_(copy), end_(int(copy.size())) {}
    ParagraphRows(const ParagraphRows&) = delete;
    ParagraphRows& operator=(const ParagraphRows&) = delete;

    QList<ParagraphRow>::iterator begin() { return list_.begin() + begin_; }
    QList<ParagraphRow>::iterator end() { return list_.begin() + end_; }
    int index(QList<ParagraphRow>::const_iterator at) const { return int(at - list_.cbegin()); }
    void replace(int first, int count, const QList<ParagraphRow>& fresh) {
        if (model_) {
            model_->replaceRows(first, count, fresh);
        } else {
            list_.remove(first, count);
            list_.insert(first, fresh.size(), ParagraphRow{});
            std::copy(fresh.begin(), fresh.end(), list_.begin() + first);
        }
        end_ += int(fresh.size()) - count;
    }

private:
    QList<ParagraphRow>& list_;
    ParagraphListModel* model_ = nullptr;
    int begin_ = 0, end_ = 0;
};

ParagraphListModel::ParagraphListModel(const QList<Segment>* segments, std::unique_ptr<ParagraphBuilder> builder,
                                       ParagraphLengths lengths, QObject* parent)
    : QAbstractListModel(parent),
      segments_(segments),
      builder_(std::move(builder)),
      lengths_(lengths),
      runner_([this](const ParagraphCutBatch& batch) { arrive(batch); }) {}

ParagraphListModel::~ParagraphListModel() = default;

int ParagraphListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QHash<int, QByteArray> ParagraphListModel::roleNames() const {
    return {{RichTextRole, "richText"},           {RightToLeftRole, "rightToLeft"}, {LinkedTextRole, "linkedText"},
            {EndsParagraphRole, "endsParagraph"}, {ContextTopRole, "contextTop"},   {LinesHeightRole, "linesHeight"}};
}

QVariant ParagraphListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ParagraphRow& row = rows_[index.row()];
    const ParagraphText& text = paragraphs_[row.paragraph].text;
    switch (role) {
    case RichTextRole: return richText(text, row.contextFrom, row.contextTo, highlight_);
    case LinkedTextRole: return richText(text, row.contextFrom, row.contextTo, highlight_, true);
    case RightToLeftRole: return text.rightToLeft;
    case EndsParagraphRole: return row.endsParagraph;
    case ContextTopRole: return row.contextTop;
    case LinesHeightRole: return row.linesHeight;
    default: return {};
    }
}

ParagraphContent ParagraphListModel::build(const QList<Segment>& segments, const ParagraphBuilder& builder,
                                           ParagraphLengths lengths) {
    ParagraphContent out{{}, {}, lengths};
    const QList<Paragraph> built = builder.buildParagraphData(segments);
    out.paragraphs.reserve(built.size());
    out.rows.reserve(built.size());
    for (int i = 0; i < built.size(); ++i) {
        ShownParagraph shown{ParagraphText::from(built[i], segments), ShownParagraph::nextVersion()};
        if (shown.text.length() > lengths.whole)
            out.rows += ParagraphRowUtil::blocks(shown.text, i, 0, lengths.piece);
        else
            out.rows.append(ParagraphRowUtil::whole(shown.text, i));
        out.paragraphs.append(std::move(shown));
    }
    return out;
}

void ParagraphListModel::install(ParagraphContent content) {
    held_.clear();  // of the former paragraphs
    if (content.lengths != lengths_) content = build(*segments_, *builder_, lengths_);
    beginResetModel();
    paragraphs_ = std::move(content.paragraphs);
    rows_ = std::move(content.rows);
    endResetModel();
    emit countChanged();
    if (!spec_.isValid()) return;
    for (ShownParagraph& paragraph : paragraphs_) paragraph.cutting = cutsAtLines(paragraph.text);
    cutFrom(0);
}

QList<ParagraphRow> ParagraphListModel::rowsOf(ShownParagraph& paragraph, int index, const ShownParagraph* before,
                                               const QList<ParagraphRow>& beforeRows, int differs, int& budget) const {
    const ParagraphText& text = paragraph.text;
    paragraph.cutAt = {};
    paragraph.cutting = cutsAtLines(text);
    if (!isLong(text)) return {ParagraphRowUtil::whole(text, index)};
    if (!paragraph.cutting) return ParagraphRowUtil::blocks(text, index, 0, lengths_.piece);
    // The pieces before the first difference stand as they are: each lays out only its own text.
    QList<ParagraphRow> rows;
    if (before && before->cutting) {
        for (const ParagraphRow& row : beforeRows) {
            // A piece whose line below reached the first difference lays out otherwise now; those
            // of a part cut on its own come after the cut from the start.
            if (!row.cut() || row.endsParagraph || row.contextTo >= differs || row.from >= before->cutAt.from) break;
            rows.append(row);
            rows.last().paragraph = index;
            paragraph.cutAt = {row.to, row.nextContextFrom};
        }
    }
    LineCutPoint at = paragraph.cutAt;
    if (!cutWithin(text, index, spec_, lengths_.piece, at, budget, rows)) {
        paragraph.cutting = false;
        paragraph.cutAt = {};
        return ParagraphRowUtil::blocks(text, index, 0, lengths_.piece);
    }
    paragraph.cutAt = at;
    if (at.from < text.length()) rows += ParagraphRowUtil::blocks(text, index, at.from, lengths_.piece);
    return rows;
}

void ParagraphListModel::segmentsChanged(int from) {
    takeHeld();
    // The paragraph that opened before any segment whose change can move a paragraph end; every
    // paragraph opens with a fresh builder state, so building again from its start is exact.
    const int affected = std::max(0, builder_->looksAhead() ? from - 1 : from);
    int first = int(paragraphs_.size()) - 1;
    while (first >= 0 && paragraphs_[first].text.opened.segment >= affected) --first;
    ParagraphStart start;  // from the beginning when no paragraph opened before that
    if (first >= 0)
        start = paragraphs_[first].text.opened;
    else
        first = 0;
    const QList<Paragraph> built = builder_->buildFrom(*segments_, start);

    const int firstRow = first < paragraphs_.size() ? rowRange(first).first : int(rows_.size());
    QList<ShownParagraph> fresh;
    QList<ParagraphRow> freshRows;
    QList<bool> keep;  // a row whose text did not change is not drawn again
    int budget = kCutAtOnce;
    bool pending = false;
    for (int i = 0; i < built.size(); ++i) {
        const int index = first + i;
        ShownParagraph shown{ParagraphText::from(built[i], *segments_), 0};
        const ShownParagraph* before = index < paragraphs_.size() ? &paragraphs_[index] : nullptr;
        QList<ParagraphRow> beforeRows;
        if (before) {
            const auto [b, e] = rowRange(index);
            beforeRows = rows_.mid(b, e - b);
        }
        if (before && before->text == shown.text) {
            fresh.append(*before);
            freshRows += beforeRows;
            keep.insert(keep.size(), beforeRows.size(), true);
            continue;
        }
        shown.version = ShownParagraph::nextVersion();
        const int differs = before ? ParagraphText::firstDifference(before->text, shown.text) : 0;
        const QList<ParagraphRow> rows = rowsOf(shown, index, before, beforeRows, differs, budget);
        for (const ParagraphRow& row : rows) keep.append(row.contextTo < differs);
        freshRows += rows;
        pending = pending || shown.pending();
        fresh.append(std::move(shown));
    }
    paragraphs_.resize(first);
    paragraphs_ += fresh;
    replaceRows(firstRow, int(rows_.size()) - firstRow, freshRows, keep);
    if (pending) startRunner();
}

void ParagraphListModel::setTextLayout(qreal width, const QString& fontFamily, int pixelSize, bool links,
                                       int firstVisibleRow) {
    setTextLayout(TextLayoutSpec{width, fontFamily, pixelSize, links}, firstVisibleRow);
}

void ParagraphListModel::setTextLayout(const TextLayoutSpec& spec, int firstVisibleRow) {
    if (spec == spec_) return;
    spec_ = spec;
    held_.clear();  // cut for the former layout
    const bool inSight = firstVisibleRow >= 0 && firstVisibleRow < rows_.size();
    const int firstParagraph = inSight ? rows_[firstVisibleRow].paragraph : 0;
    runner_.stop();
    // Every long paragraph is drawn in blocks again until it is cut at its new lines. The rows are
    // built again in one pass and the view is told in two changes, the rows above the paragraph
    // in sight and the rest, so that it keeps that paragraph in place: a change per paragraph
    // moved the rows after it each time, and the view merged as many changes.
    QList<ParagraphRow> fresh;
    fresh.reserve(rows_.size());
    int splitOld = int(rows_.size()), splitNew = -1;
    for (int p = 0, r = 0; p < paragraphs_.size(); ++p) {
        ShownParagraph& paragraph = paragraphs_[p];
        int e = r;
        while (e < rows_.size() && rows_[e].paragraph == p) ++e;
        if (p == firstParagraph) {
            splitOld = r;
            splitNew = int(fresh.size());
        }
        const bool wasCut =
            isLong(paragraph.text) && paragraph.cutting && (paragraph.cutAt.from > 0 || !paragraph.ahead.isEmpty());
        if (isLong(paragraph.text)) {
            paragraph.version = ShownParagraph::nextVersion();
            paragraph.cutAt = {};
            paragraph.ahead.clear();
            paragraph.cutting = cutsAtLines(paragraph.text);
        }
        if (wasCut)
            fresh += ParagraphRowUtil::blocks(paragraph.text, p, 0, lengths_.piece);
        else
            fresh.append(rows_.cbegin() + r, rows_.cbegin() + e);
        r = e;
    }
    if (splitNew < 0) splitNew = int(fresh.size());
    // The rows from the paragraph in sight on first: their places do not move meanwhile.
    const QList<bool> keep(fresh.size(), true);  // a paragraph that stays as it was is not drawn again
    replaceRows(splitOld, int(rows_.size()) - splitOld, fresh.mid(splitNew), keep);
    replaceRows(0, splitOld, fresh.first(splitNew), keep);
    cutFrom(firstParagraph);
}

void ParagraphListModel::cutFrom(int firstParagraph) {
    firstToCut_ = firstParagraph;
    firstOffsetToCut_ = 0;
    int budget = kCutAtOnce;
    const int n = int(paragraphs_.size());
    for (int k = 0; k < n && budget > 0; ++k) cutNow((firstParagraph + k) % n, budget);
    startRunner();
}

void ParagraphListModel::cutInSight(int firstRow, int lastRow) {
    if (firstRow >= 0 && firstRow < rows_.size()) sight_ = {rows_[firstRow].paragraph, rows_[firstRow].from};
    // The view moved: it may show rows that held batches cut, and the cut goes on from there.
    takeHeld();
    if (!spec_.isValid() || rows_.isEmpty()) return;
    firstRow = std::clamp(firstRow, 0, count() - 1);
    lastRow = std::clamp(lastRow, firstRow, count() - 1);
    auto awaitsCut = [&](const ParagraphRow& row) { return !row.cut() && paragraphs_[row.paragraph].pending(); };
    if (std::none_of(rows_.begin() + firstRow, rows_.begin() + lastRow + 1, awaitsCut)) return;
    const CutChange change(this);
    // The text in sight, paragraph by paragraph: the rows move as they are cut.
    struct Span {
        int paragraph, from, to;
    };
    QList<Span> spans;
    for (int r = firstRow; r <= lastRow; ++r) {
        const ParagraphRow& row = rows_[r];
        if (!spans.isEmpty() && spans.last().paragraph == row.paragraph)
            spans.last().to = row.to;
        else
            spans.append({row.paragraph, row.from, row.to});
    }
    int budget = kCutAtOnce;
    int sightParagraph = -1, sightOffset = 0;
    for (Span& span : spans) {
        while (budget > 0 && paragraphs_[span.paragraph].pending()) {
            ShownParagraph& shown = paragraphs_[span.paragraph];
            // The first block in sight.
            const auto [b, e] = rowRange(span.paragraph);
            int r = int(std::lower_bound(rows_.begin() + b, rows_.begin() + e, span.from,
                                         [](const ParagraphRow& row, int at) { return row.to <= at; }) -
                        rows_.begin());
            while (r < e && rows_[r].cut() && rows_[r].from < span.to) ++r;
            if (r >= e || rows_[r].from >= span.to) break;
            const ParagraphRow block = rows_[r];
            int front = -1;
            while (front + 1 < shown.ahead.size() && shown.ahead[front + 1].seam <= block.from) ++front;
            const LineCutPoint at = front < 0 ? shown.cutAt : shown.ahead[front].at;
            if (at.from != block.from && span.to - at.from > budget) {
                // The cutting is too far behind to reach the rows in sight now: the part from this
                // block on is cut on its own, from a line of its own. A blank that starts the block
                // goes to the block before it, as the styled text of a row drops a blank it starts
                // with.
                int seam = block.from;
                if (ParagraphText::collapses(shown.text.charAt(seam))) {
                    if (++seam >= block.to) break;
                    ParagraphRow before = ParagraphRowUtil::range(shown.text, span.paragraph, rows_[r - 1].from, seam);
                    before.endsParagraph = false;
                    ParagraphRow rest = ParagraphRowUtil::range(shown.text, span.paragraph, seam, block.to);
                    rest.endsParagraph = block.endsParagraph;
                    replaceRows(r - 1, 2, {before, rest});
                    span.from = std::max(span.from, seam);  // the blank is drawn with the rows above
                }
                shown.ahead.insert(++front, CutFront{seam, {seam, -1}});
            }
            if (sightParagraph < 0) {
                sightParagraph = span.paragraph;
                sightOffset = front < 0 ? 0 : shown.ahead[front].seam;
            }
            const int from = front < 0 ? shown.cutAt.from : shown.ahead[front].at.from;
            const int wanted = std::min(budget, std::max(1, span.to - from));
            int left = wanted;
            cutFront(span.paragraph, front, left);
            budget -= wanted - left;
        }
    }
    if (sightParagraph < 0) return;
    firstToCut_ = sightParagraph;
    firstOffsetToCut_ = sightOffset;
    startRunner();
}

void ParagraphListModel::cutNow(int paragraph, int& budget) { cutFront(paragraph, -1, budget); }

void ParagraphListModel::cutFront(int paragraph, int front, int& budget) {
    ShownParagraph& shown = paragraphs_[paragraph];
    if (!shown.pending()) return;
    const LineCutPoint from = front < 0 ? shown.cutAt : shown.ahead[front].at;
    LineCutPoint at = from;
    QList<ParagraphRow> pieces;
    const CutJoins joins = joinsOf(paragraph);
    ParagraphRows rows(this, paragraph);
    if (!cutWithin(shown.text, paragraph, spec_, lengths_.piece, at, budget, pieces, &joins)) {
        const CutChange change(this);
        take({paragraph, shown.version, from, from, {}, true}, rows);
        return;
    }
    applyCut(paragraph, front, at, std::move(pieces), rows);
}

void ParagraphListModel::arrive(const ParagraphCutBatch& batch) {
    if (batch.paragraph >= 0) {
        hold(batch);
        return;
    }
    // The run is over: its cut is taken in one change, and what changed meanwhile is cut in a new
    // run.
    takeHeld();
    if (cutComplete())
        emit cutFinished();
    else
        startRunner();
}

void ParagraphListModel::hold(const ParagraphCutBatch& batch) {
    if (!held_.isEmpty()) {
        ParagraphCutBatch& last = held_.last();
        // The next batch of the same cut: one batch from the first one's start to its end.
        if (!batch.failed && !last.failed && last.paragraph == batch.paragraph && last.version == batch.version &&
            last.to == batch.from) {
            last.rows += batch.rows;
            last.to = batch.to;
            return;
        }
    }
    held_.append(batch);
}

void ParagraphListModel::takeHeld() {
    if (held_.isEmpty()) return;
    QList<ParagraphCutBatch> held = std::exchange(held_, {});
    held.removeIf([&](const ParagraphCutBatch& batch) { return batch.paragraph >= paragraphs_.size(); });
    std::stable_sort(held.begin(), held.end(),
                     [](const ParagraphCutBatch& a, const ParagraphCutBatch& b) { return a.paragraph < b.paragraph; });
    if (held.isEmpty()) return;
    // The paragraphs of the rows around the first row in sight: their batches are taken one by
    // one, each change told where it happens, so the rows the view has built (and a scroll under
    // way to one of them) keep their places. The others are taken in one pass for those below and
    // one for those above, each told as one change: a change per batch moved every row after it
    // (thousands of paragraphs, each cut in its own batches).
    const int sightRow = int(std::lower_bound(rows_.begin(), rows_.end(), sight_,
                                              [](const ParagraphRow& row, const std::pair<int, int>& place) {
                                                  return std::pair(row.paragraph, row.to) <= place;
                                              }) -
                             rows_.begin());
    const int nearFrom = rows_.isEmpty() ? 0 : rows_[std::clamp(sightRow - kRowsNearSight, 0, count() - 1)].paragraph;
    const int nearTo = rows_.isEmpty() ? 0 : rows_[std::clamp(sightRow + kRowsNearSight, 0, count() - 1)].paragraph;
    const auto firstNear = std::find_if(held.begin(), held.end(),
                                        [&](const ParagraphCutBatch& batch) { return batch.paragraph >= nearFrom; });
    const auto firstBelow =
        std::find_if(firstNear, held.end(), [&](const ParagraphCutBatch& batch) { return batch.paragraph > nearTo; });
    const CutChange change(this);
    takeInOnePass(held.mid(firstBelow - held.begin()));
    for (auto batch = firstNear; batch != firstBelow; ++batch) {
        ParagraphRows rows(this, batch->paragraph);
        take(*batch, rows);
    }
    takeInOnePass(held.first(firstNear - held.begin()));
}

void ParagraphListModel::takeInOnePass(const QList<ParagraphCutBatch>& held) {
    if (held.isEmpty()) return;
    // The rows from the first paragraph with batches to the end of the last, each paragraph's
    // batches taken into a copy of its rows.
    const int first = rowRange(held.first().paragraph).first;
    const int last = rowRange(held.last().paragraph).second;
    QList<ParagraphRow> fresh;
    fresh.reserve(last - first);
    int r = first;
    for (qsizetype i = 0; i < held.size();) {
        const int paragraph = held[i].paragraph;
        qsizetype j = i;
        while (j < held.size() && held[j].paragraph == paragraph) ++j;
        const auto [b, e] = rowRange(paragraph);
        fresh.append(rows_.cbegin() + r, rows_.cbegin() + b);
        QList<ParagraphRow> own = rows_.mid(b, e - b);
        ParagraphRows rows(own);
        for (qsizetype k = i; k < j; ++k) take(held[k], rows);
        fresh += own;
        r = e;
        i = j;
    }
    const QList<bool> keep(fresh.size(), true);  // a row that stays as it was is not drawn again
    replaceRows(first, last - first, fresh, keep);
}

void ParagraphListModel::take(const ParagraphCutBatch& batch, ParagraphRows& rows) {
    if (batch.paragraph >= paragraphs_.size()) return;
    ShownParagraph& shown = paragraphs_[batch.paragraph];
    const int front = shown.frontAt(batch.from);
    if (shown.version != batch.version || !shown.pending() || front < -1) return;
    if (batch.failed) {  // drawn in blocks
        shown.cutting = false;
        shown.cutAt = {};
        shown.ahead.clear();
        rows.replace(rows.index(rows.begin()), int(rows.end() - rows.begin()),
                     ParagraphRowUtil::blocks(shown.text, batch.paragraph, 0, lengths_.piece));
        return;
    }
    applyCut(batch.paragraph, front, batch.to, batch.rows, rows);
}

void ParagraphListModel::applyCut(int paragraph, int front, LineCutPoint to, QList<ParagraphRow> pieces,
                                  ParagraphRows& rows) {
    ShownParagraph& shown = paragraphs_[paragraph];
    LineCutPoint& at = front < 0 ? shown.cutAt : shown.ahead[front].at;
    const LineCutPoint from = at;
    // The blocks start where the cutting stands; the pieces take the place of those they cover,
    // and a block they cover in part keeps its rest.
    const auto firstBlock = std::lower_bound(rows.begin(), rows.end(), from.from,
                                             [](const ParagraphRow& row, int at) { return row.from < at; });
    auto end =
        std::upper_bound(firstBlock, rows.end(), to.from, [](int at, const ParagraphRow& row) { return at < row.to; });
    if (end != rows.end() && end->from < to.from) {
        ParagraphRow rest = ParagraphRowUtil::range(shown.text, paragraph, to.from, end->to);
        rest.endsParagraph = end->endsParagraph;
        pieces.append(rest);
        ++end;
    }
    at = to;
    rows.replace(rows.index(firstBlock), int(end - firstBlock), pieces);
    joinFronts(paragraph, rows);
}

void ParagraphListModel::joinFronts(int paragraph, ParagraphRows& rows) {
    ShownParagraph& shown = paragraphs_[paragraph];
    for (int i = -1; i + 1 < shown.ahead.size(); ++i) {
        while (i + 1 < shown.ahead.size()) {
            const LineCutPoint at = i < 0 ? shown.cutAt : shown.ahead[i].at;
            const CutFront next = shown.ahead[i + 1];
            if (at.from < next.seam) break;
            // The row where the cut stands, in the part it went into.
            auto row = std::lower_bound(rows.begin(), rows.end(), at.from,
                                        [](const ParagraphRow& r, int from) { return r.from < from; });
            const bool meets = at == next.at || (row != rows.end() && row->from == at.from && row->cut() &&
                                                 row->from < next.at.from && LineCutPoint::startOf(*row) == at);
            if (meets || at.from >= next.at.from) {
                // It goes on from where that part stands cut; or it went past all of it.
                if (meets) (i < 0 ? shown.cutAt : shown.ahead[i].at) = next.at;
                shown.ahead.removeAt(i + 1);
                continue;
            }
            // The part now starts at its first piece the cut has not reached.
            while (row != rows.end() && !row->cut() && row->from < next.at.from) ++row;
            shown.ahead[i + 1].seam = row != rows.end() ? std::min(row->from, next.at.from) : next.at.from;
            break;
        }
    }
}

CutJoins ParagraphListModel::joinsOf(int paragraph) const {
    const ShownParagraph& shown = paragraphs_[paragraph];
    CutJoins joins;
    if (shown.ahead.isEmpty()) return joins;
    const auto [b, e] = rowRange(paragraph);
    for (int r = b; r < e; ++r)
        if (rows_[r].cut() && rows_[r].from >= shown.ahead.first().seam) joins.add(LineCutPoint::startOf(rows_[r]));
    for (const CutFront& front : shown.ahead) joins.add(front.at);
    return joins;
}

void ParagraphListModel::startRunner() {
    QList<ParagraphCutJob> jobs;
    const int n = int(paragraphs_.size());
    for (int k = 0; k < n; ++k) {
        const int p = (firstToCut_ + k) % n;
        const ShownParagraph& shown = paragraphs_[p];
        if (!shown.pending()) continue;
        // Of the paragraph in sight, the part in sight first, then those after it, then the others.
        const int fronts = int(shown.ahead.size()) + 1;
        int first = 0;
        if (k == 0)
            while (first + 1 < fronts && shown.ahead[first].seam <= firstOffsetToCut_) ++first;
        const CutJoins joins = joinsOf(p);
        for (int f = 0; f < fronts; ++f) {
            const int front = (first + f) % fronts - 1;
            const LineCutPoint at = front < 0 ? shown.cutAt : shown.ahead[front].at;
            if (at.from < shown.text.length()) jobs.append({p, shown.version, shown.text, at, joins});
        }
    }
    if (jobs.isEmpty()) {
        runner_.stop();
        emit cutFinished();
        return;
    }
    runner_.start(std::move(jobs), spec_, lengths_.piece);
}

QList<LaidLine> ParagraphListModel::linesOf(const ParagraphRow& row) const {
    QList<LaidLine> lines;
    if (spec_.isValid())
        lines = ParagraphLineCutter::layOut(paragraphs_[row.paragraph].text, row.contextFrom, row.contextTo, spec_);
    lines.removeIf([&](const LaidLine& line) { return line.from < row.from || line.from >= row.to; });
    for (LaidLine& line : lines) line.y -= row.contextTop;
    return lines;
}

int ParagraphListModel::paragraphOf(int row) const {
    return row >= 0 && row < rows_.size() ? rows_[row].paragraph : -1;
}

int ParagraphListModel::lineAt(int row, qreal y) const {
    if (row < 0 || row >= rows_.size()) return -1;
    int at = rows_[row].from;
    for (const LaidLine& line : linesOf(rows_[row]))
        if (line.y <= y) at = line.from;
    return at;
}

int ParagraphListModel::rowOfText(int paragraph, int offset) const {
    const auto [b, e] = rowRange(paragraph);
    const auto it = std::upper_bound(rows_.begin() + b, rows_.begin() + e, offset,
                                     [](int at, const ParagraphRow& row) { return at < row.to; });
    return it != rows_.begin() + e && it->from <= offset ? int(it - rows_.begin()) : -1;
}

qreal ParagraphListModel::lineTop(int row, int offset) const {
    if (row < 0 || row >= rows_.size()) return -1;
    qreal top = 0;
    for (const LaidLine& line : linesOf(rows_[row]))
        if (line.from <= offset) top = line.y;
    return top;
}

bool ParagraphListModel::cutComplete() const {
    return std::none_of(paragraphs_.begin(), paragraphs_.end(), [](const ShownParagraph& p) { return p.pending(); });
}

std::pair<int, int> ParagraphListModel::rowRange(int paragraph) const {
    const auto b = std::lower_bound(rows_.begin(), rows_.end(), paragraph,
                                    [](const ParagraphRow& row, int p) { return row.paragraph < p; });
    const auto e =
        std::upper_bound(b, rows_.end(), paragraph, [](int p, const ParagraphRow& row) { return p < row.paragraph; });
    return {int(b - rows_.begin()), int(e - rows_.begin())};
}

void ParagraphListModel::replaceRows(int first, int count, const QList<ParagraphRow>& fresh, const QList<bool>& keep) {
    const int common = std::min(count, int(fresh.size()));
    int changedFrom = -1, changedTo = -1;
    for (int i = 0; i < common; ++i) {
        ParagraphRow& mine = rows_[first + i];
        if (i < keep.size() && keep[i] && mine == fresh[i]) continue;
        mine = fresh[i];
        if (changedFrom < 0) changedFrom = first + i;
        changedTo = first + i;
    }
    if (changedFrom >= 0) emit dataChanged(index(changedFrom), index(changedTo), kAllRoles);
    if (fresh.size() > count) {
        beginInsertRows({}, first + count, first + int(fresh.size()) - 1);
        rows_.insert(first + count, fresh.size() - count, ParagraphRow{});
        std::copy(fresh.begin() + count, fresh.end(), rows_.begin() + first + count);
        endInsertRows();
        emit countChanged();
    } else if (count > fresh.size()) {
        beginRemoveRows({}, first + common, first + count - 1);
        rows_.remove(first + common, count - common);
        endRemoveRows();
        emit countChanged();
    }
}

void ParagraphListModel::setHighlight(int segmentIndex) {
    if (segmentIndex == highlight_) return;
    const int before = highlight_;
    highlight_ = segmentIndex;
    // Each row is drawn again once, also when it holds both the former and the new highlight.
    QList<int> rows;
    for (int s : {before, segmentIndex}) {
        if (s < 0) continue;
        // A segment split at line breaks, or cut for its length, may span several rows.
        for (int r = rowOfSegment(s); r >= 0 && r < rows_.size() && rows_[r].firstSegment <= s; ++r)
            if (rows_[r].lastSegment >= s && !rows.contains(r)) rows.append(r);
    }
    for (int r : rows) emit dataChanged(index(r), index(r), {RichTextRole, LinkedTextRole});
}

int ParagraphListModel::rowOfSegment(int segmentIndex) const {
    // Rows are in segment order: find the first whose last segment is at or after this one.
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), segmentIndex,
                                     [](const ParagraphRow& row, int s) { return row.lastSegment < s; });
    return it != rows_.end() && it->firstSegment <= segmentIndex ? int(it - rows_.begin()) : -1;
}

QString ParagraphListModel::richText(const ParagraphText& text, int from, int to, int highlight, bool links) {
    QString out;
    for (int k = from < to ? text.itemAt(from) : int(text.items.size()); k < text.items.size(); ++k) {
        const int start = text.startOf(k);
        if (start >= to) break;
        const int runFrom = std::max(start, from), runTo = std::min(text.ends[k], to);
        if (runTo <= runFrom) continue;
        const ParagraphItem& item = text.items[k];
        const QString color =
            item.index == highlight
                ? QString::fromLatin1(kHighlightColor)
                : QStringLiteral("#%1").arg(text.colors[k] & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
        // Recognised speech is outside input: every piece is escaped before it is styled. White
        // space follows the usual rules: a blank that separates sentences never starts a line.
        const QString run = QStringLiteral("<span style=\"color:%1\">%2</span>")
                                .arg(color, item.text.sliced(runFrom - start, runTo - runFrom).toHtmlEscaped());
        // The run's own colour inside the link; the link adds no underline.
        out += links ? QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\">%2</a>").arg(item.index).arg(run)
                     : run;
    }
    return out;
}

}  // namespace app
