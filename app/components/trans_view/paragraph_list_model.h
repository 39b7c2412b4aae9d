#pragma once
// The paragraphs of a transcript as list rows, kept up to date incrementally: a change at the end
// of the segment list rebuilds only the paragraphs from the one it can affect, so appending a
// result costs the same at 50 segments as at 5,000.
#include <QAbstractListModel>
#include <QQmlEngine>
#include <memory>

#include "paragraph_data.h"

namespace app {

class ParagraphListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a transcript or translation state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RichTextRole = Qt::UserRole + 1, RightToLeftRole, LinkedTextRole };
    static constexpr const char* kHighlightColor = "#0571E7";

    // `segments` is the owner's list, read in place; the owner reports every change.
    ParagraphListModel(const QList<Segment>* segments, std::unique_ptr<ParagraphBuilder> builder,
                       QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(paragraphs_.size()); }

    // The segments from `from` on changed (replaced, appended or removed).
    void segmentsChanged(int from);
    void setHighlight(int segmentIndex);
    // The first paragraph holding a piece of the segment, or -1.
    int paragraphOfSegment(int segmentIndex) const;
    const QList<Paragraph>& paragraphs() const { return paragraphs_; }

    // One paragraph as styled text: every piece escaped, in its segment's colour (only "#" and six
    // hex digits are taken; black otherwise), the highlighted segment in the highlight colour.
    // With `links`, each run is a link to its segment's index (for the views that take taps).
    static QString richText(const Paragraph& paragraph, const QList<Segment>& segments, int highlight,
                            bool links = false);
    // Right to left when a piece is in "ar" or "cn_uyghur".
    static bool isRightToLeft(const Paragraph& paragraph);
    static QString colorOf(const Segment& segment);

signals:
    void countChanged();

private:
    void rowsChanged(int first, int last);

    const QList<Segment>* segments_;
    std::unique_ptr<ParagraphBuilder> builder_;
    QList<Paragraph> paragraphs_;
    int highlight_ = -1;
};

}  // namespace app
