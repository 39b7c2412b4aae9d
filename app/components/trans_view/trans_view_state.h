#pragma once
// The segment list of a transcript or translation view, the highlighted segment and the list's
// paragraphs as a model. Every change goes through the owner's logic, which reports it here.
#include <QObject>
#include <QQmlEngine>
#include <memory>

#include "models/cbb/ast_segment_util.h"
#include "paragraph_list_model.h"

namespace app {

// A stored document prepared away from the event loop: its segments as the view shows them and
// their paragraphs.
struct StoredSegments {
    QList<Segment> segments;
    ParagraphContent paragraphs;
};

class TransViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a transcript or translation logic")
    Q_PROPERTY(app::ParagraphListModel* paragraphs READ paragraphs CONSTANT)
    Q_PROPERTY(int currentSegmentIndex READ currentSegmentIndex NOTIFY currentSegmentIndexChanged)
    Q_PROPERTY(int segmentCount READ segmentCount NOTIFY segmentsChanged)

public:
    explicit TransViewState(std::unique_ptr<ParagraphBuilder> builder, QObject* parent = nullptr)
        : QObject(parent), paragraphs_(std::make_unique<ParagraphListModel>(&segments_, std::move(builder))) {}

    const QList<Segment>& segments() const { return segments_; }
    int segmentCount() const { return int(segments_.size()); }
    int currentSegmentIndex() const { return currentSegmentIndex_; }
    ParagraphListModel* paragraphs() const { return paragraphs_.get(); }

    // Changes the list and reports the first index it may have touched.
    template <typename Change> void change(Change&& edit) {
        const int from = std::forward<Change>(edit)(segments_);
        paragraphs_->segmentsChanged(from);
        emit segmentsChanged();
    }
    void setCurrentSegmentIndex(int index) {
        paragraphs_->setHighlight(index);
        if (index == currentSegmentIndex_) return;
        currentSegmentIndex_ = index;
        emit currentSegmentIndexChanged();
    }

    void append(Segment segment) {
        change([&](QList<Segment>& list) {
            list.append(std::move(segment));
            return int(list.size()) - 1;
        });
    }
    // A stored document: all segments in one change, so the paragraphs are built once.
    void appendAll(QList<Segment> segments) {
        if (segments.isEmpty()) return;
        change([&](QList<Segment>& list) {
            const int from = int(list.size());
            if (list.isEmpty())
                list = std::move(segments);
            else
                list.append(std::move(segments));
            return from;
        });
    }
    // A stored document as prepared: taken over whole by an empty list, appended otherwise.
    void install(StoredSegments stored) {
        if (stored.segments.isEmpty()) return;
        if (!segments_.isEmpty()) {
            appendAll(std::move(stored.segments));
            return;
        }
        segments_ = std::move(stored.segments);
        paragraphs_->install(std::move(stored.paragraphs));
        emit segmentsChanged();
    }
    // A partial last segment gives way to the new one.
    void replacePartialAndAppend(Segment segment) {
        change([&](QList<Segment>& list) {
            if (!list.isEmpty() && !list.last().attributes.isFinal) list.removeLast();
            list.append(std::move(segment));
            return int(list.size()) - 1;
        });
    }
    // Ends the last segment's paragraph; nothing on an empty list.
    void closeParagraph();
    // Highlights the segment (-1: none); gives the row (the paragraph, or the piece of a long
    // one) to bring into view, or -1.
    int highlight(int index) {
        setCurrentSegmentIndex(index);
        return index < 0 ? -1 : paragraphs_->rowOfSegment(index);
    }

signals:
    void segmentsChanged();
    void currentSegmentIndexChanged();

private:
    QList<Segment> segments_;
    int currentSegmentIndex_ = -1;
    std::unique_ptr<ParagraphListModel> paragraphs_;
};

inline void TransViewState::closeParagraph() {
    if (segments_.isEmpty()) return;
    change([](QList<Segment>& list) {
        AstSegmentUtil::closeParagraph(list);
        return int(list.size()) - 1;
    });
}

// The transcript view's state (paragraphs end at line breaks).
class TranscribeState : public app::TransViewState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by TranscribeLogic")
public:
    explicit TranscribeState(QObject* parent = nullptr)
        : TransViewState(std::make_unique<TranscriptParagraphBuilder>(), parent) {}
};

}  // namespace app
