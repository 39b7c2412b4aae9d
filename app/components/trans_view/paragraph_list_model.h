#pragma once
// The paragraphs of a transcript as list rows, one row a block of a paragraph (a paragraph within
// the block bound is one block), kept up to date incrementally: a change at the end of the
// segment list rebuilds only the paragraphs from the one it can affect, so appending a result
// costs the same at 50 segments as at 5,000, and a highlight redraws only the blocks holding it.
#include <QAbstractListModel>
#include <QQmlEngine>
#include <memory>

#include "paragraph_blocks.h"

namespace app {

class ParagraphListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a transcript or translation state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RichTextRole = Qt::UserRole + 1, RightToLeftRole, LinkedTextRole, EndsParagraphRole };
    static constexpr const char* kHighlightColor = "#0571E7";

    // `segments` is the owner's list, read in place; the owner reports every change. A block holds
    // at most `blockLength` UTF-16 units of text.
    ParagraphListModel(const QList<Segment>* segments, std::unique_ptr<ParagraphBuilder> builder,
                       int blockLength = ParagraphBlockUtil::kMaxLength, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }

    // The segments from `from` on changed (replaced, appended or removed).
    void segmentsChanged(int from);
    void setHighlight(int segmentIndex);
    // The first row holding a piece of the segment, or -1.
    int rowOfSegment(int segmentIndex) const;
    const QList<ParagraphBlock>& rows() const { return rows_; }

    // Runs as styled text: every piece escaped, in its segment's colour (only "#" and six hex
    // digits are taken; black otherwise), the highlighted segment in the highlight colour. With
    // `links`, each run is a link to its segment's index (for the views that take taps).
    static QString richText(const QList<ParagraphItem>& items, const QList<Segment>& segments, int highlight,
                            bool links = false);
    static QString colorOf(const Segment& segment);

signals:
    void countChanged();

private:
    void rowsChanged(int first, int last, const QList<int>& roles);

    const QList<Segment>* segments_;
    std::unique_ptr<ParagraphBuilder> builder_;
    int blockLength_;
    QList<ParagraphBlock> rows_;
    int highlight_ = -1;
};

}  // namespace app
