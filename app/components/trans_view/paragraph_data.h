#pragma once
// Paragraphs of a segment list: each a list of items, an item being the piece of one segment's
// text that falls in the paragraph. A paragraph always opens with a fresh builder state, so the
// place where it opened (segment, piece) is enough to build again from there.
#include <QList>
#include <QString>
#include <optional>

#include "models/struct/segment.h"

namespace app {

struct ParagraphItem {
    int index = 0;                    // the segment's index in the list
    QString text;                     // the piece of its text in this paragraph
    std::optional<QString> language;  // its "shorthand-language"
    bool operator==(const ParagraphItem&) const = default;
};

struct ParagraphStart {
    int segment = 0;
    int piece = 0;  // piece of a segment split at line breaks
    bool operator==(const ParagraphStart&) const = default;
};

struct Paragraph {
    ParagraphStart opened;
    QList<ParagraphItem> items;
    bool operator==(const Paragraph&) const = default;
};

// Builds the paragraphs of `segments` from a place where a paragraph opens.
class ParagraphBuilder {
public:
    virtual ~ParagraphBuilder() = default;
    virtual QList<Paragraph> buildFrom(const QList<Segment>& segments, ParagraphStart start) const = 0;
    QList<Paragraph> buildParagraphData(const QList<Segment>& segments) const { return buildFrom(segments, {}); }
    // Whether the paragraph closing after segment i depends on segment i + 1.
    virtual bool looksAhead() const = 0;
};

// Transcript paragraphs: a paragraph ends exactly at a line break.
class TranscriptParagraphBuilder : public ParagraphBuilder {
public:
    QList<Paragraph> buildFrom(const QList<Segment>& segments, ParagraphStart start) const override;
    bool looksAhead() const override { return false; }
};

}  // namespace app
