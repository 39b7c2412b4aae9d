#include "paragraph_list_model.h"

#include <QRegularExpression>

namespace app {

ParagraphListModel::ParagraphListModel(const QList<Segment>* segments, std::unique_ptr<ParagraphBuilder> builder,
                                       int blockLength, QObject* parent)
    : QAbstractListModel(parent), segments_(segments), builder_(std::move(builder)), blockLength_(blockLength) {}

int ParagraphListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QHash<int, QByteArray> ParagraphListModel::roleNames() const {
    return {{RichTextRole, "richText"},
            {RightToLeftRole, "rightToLeft"},
            {LinkedTextRole, "linkedText"},
            {EndsParagraphRole, "endsParagraph"}};
}

QVariant ParagraphListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ParagraphBlock& block = rows_[index.row()];
    if (role == RichTextRole) return richText(block.items, *segments_, highlight_);
    if (role == RightToLeftRole) return block.rightToLeft;
    if (role == LinkedTextRole) return richText(block.items, *segments_, highlight_, true);
    if (role == EndsParagraphRole) return block.endsParagraph;
    return {};
}

void ParagraphListModel::segmentsChanged(int from) {
    // The paragraph that opened before any segment whose change can move a paragraph end; every
    // paragraph opens with a fresh builder state, so building again from its start is exact.
    const int affected = std::max(0, builder_->looksAhead() ? from - 1 : from);
    int row = int(rows_.size()) - 1;
    while (row >= 0 && rows_[row].opened.segment >= affected) --row;
    ParagraphStart start;  // from the beginning when no paragraph opened before that
    if (row >= 0) {
        start = rows_[row].opened;
        while (row > 0 && rows_[row - 1].opened == start) --row;  // the paragraph's first block
    } else {
        row = 0;
    }
    QList<ParagraphBlock> rebuilt = ParagraphBlockUtil::split(builder_->buildFrom(*segments_, start), blockLength_);

    const int oldEnd = int(rows_.size()), newEnd = row + int(rebuilt.size());
    const int common = std::min(oldEnd, newEnd);
    int firstChanged = -1, lastChanged = -1;
    for (int r = row; r < common; ++r) {
        ParagraphBlock& mine = rows_[r];
        ParagraphBlock& fresh = rebuilt[r - row];
        // A row holding a changed segment is drawn again even when its pieces stayed: the
        // segment's colour may have changed (a partial made final keeps its text).
        const bool holdsChanged = !fresh.items.isEmpty() && fresh.items.last().index >= from;
        if (mine == fresh && !holdsChanged) continue;
        if (mine != fresh) mine = std::move(fresh);
        if (firstChanged < 0) firstChanged = r;
        lastChanged = r;
    }
    if (firstChanged >= 0)
        rowsChanged(firstChanged, lastChanged, {RichTextRole, RightToLeftRole, LinkedTextRole, EndsParagraphRole});
    if (newEnd > oldEnd) {
        beginInsertRows({}, oldEnd, newEnd - 1);
        for (int r = oldEnd; r < newEnd; ++r) rows_.append(std::move(rebuilt[r - row]));
        endInsertRows();
        emit countChanged();
    } else if (newEnd < oldEnd) {
        beginRemoveRows({}, newEnd, oldEnd - 1);
        rows_.resize(newEnd);
        endRemoveRows();
        emit countChanged();
    }
}

void ParagraphListModel::rowsChanged(int first, int last, const QList<int>& roles) {
    emit dataChanged(index(first), index(last), roles);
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
        for (int r = rowOfSegment(s); r >= 0 && r < rows_.size(); ++r) {
            const auto& items = rows_[r].items;
            if (std::none_of(items.begin(), items.end(), [s](const ParagraphItem& i) { return i.index == s; })) break;
            if (!rows.contains(r)) rows.append(r);
        }
    }
    for (int r : rows) rowsChanged(r, r, {RichTextRole, LinkedTextRole});
}

int ParagraphListModel::rowOfSegment(int segmentIndex) const {
    // Rows are in segment order: find the first whose last piece is at or after the segment.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), segmentIndex,
                               [](const ParagraphBlock& b, int s) { return b.items.last().index < s; });
    if (it == rows_.end()) return -1;
    const auto& items = it->items;
    const bool holds = std::any_of(items.begin(), items.end(),
                                   [segmentIndex](const ParagraphItem& i) { return i.index == segmentIndex; });
    return holds ? int(it - rows_.begin()) : -1;
}

QString ParagraphListModel::colorOf(const Segment& segment) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    const OptionalText color = segment.attributes.color();
    return color && hex.match(*color).hasMatch() ? *color : QStringLiteral("#000000");
}

QString ParagraphListModel::richText(const QList<ParagraphItem>& items, const QList<Segment>& segments, int highlight,
                                     bool links) {
    QString out;
    for (const ParagraphItem& item : items) {
        const QString color = item.index == highlight        ? QString::fromLatin1(kHighlightColor)
                              : item.index < segments.size() ? colorOf(segments[item.index])
                                                             : QStringLiteral("#000000");
        // Recognised speech is outside input: every piece is escaped before it is styled. White
        // space follows the usual rules: a blank that separates sentences never starts a line.
        const QString run = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(color, item.text.toHtmlEscaped());
        // The run's own colour inside the link; the link adds no underline.
        out += links ? QStringLiteral("<a href=\"%1\" style=\"text-decoration:none\">%2</a>").arg(item.index).arg(run)
                     : run;
    }
    return out;
}

}  // namespace app
