#pragma once
// Translation paragraphs: besides line breaks, a paragraph of final text closes when it is long
// enough, ends a sentence in its language and either reaches 200 characters or is followed by a
// text that opens a new topic. Lengths count UTF-16 units; numbered headings match ASCII digits.
#include "paragraph_data.h"

namespace app {

class MultilingualParagraphBuilder : public ParagraphBuilder {
public:
    static constexpr int kMinLength = 30;
    static constexpr int kLongLength = 200;

    QList<Paragraph> buildFrom(const QList<Segment>& segments, ParagraphStart start) const override;
    bool looksAhead() const override { return true; }

    // Whether the trimmed text ends with a sentence end of the language.
    static bool endsSentence(const QString& text, const std::optional<QString>& language);
    // Whether the trimmed text opens a topic: a numbered or Roman-numbered heading, or a word of
    // the language's list at its start.
    static bool startsTopic(const QString& text, const std::optional<QString>& language);
};

}  // namespace app
