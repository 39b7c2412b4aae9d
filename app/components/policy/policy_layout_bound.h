#pragma once
// What laying out an agreement can cost the window, bounded from above from the built document's
// formats before any layout runs. Qt's text layout never ends on a document taller than its
// "endless" page (2^23 pixels: 620 paragraphs with a margin of 1000em are enough), and its work
// grows with tables (twice over for every level of nesting) and with blocks and cells far more
// than with characters. A sanitized agreement whose bounds are too large is not shown.
#include <QString>
#include <optional>

class QTextDocument;

namespace app {

struct PolicyLayoutCost {
    double work = 0;    // in units of laying out one character of plain text
    double height = 0;  // pixels: the text never lays out taller
    bool links = false;
    qsizetype longestBlock = 0;  // characters
};

class PolicyLayoutBound {
public:
    // About a second of layout on a slow machine (bench/policy_layout), and well below the
    // height where Qt's layout stops ending.
    static constexpr double kMaxWork = 2'000'000;
    static constexpr double kMaxHeight = 6'000'000;
    // The viewer lays its text out in this width and font size (PolicyDialogView.qml: the
    // dialog's 680 points less 24 on each side).
    static constexpr double kTextWidth = 632;
    static constexpr int kFontPixelSize = 14;
    // Finding the link under the pointer walks the whole paragraph under it, so a text with links
    // keeps its paragraphs shorter than this (the viewer skips the walk in a text without links).
    static constexpr qsizetype kMaxLinkedBlock = 100'000;
    // A text longer than this is refused before it is parsed or built.
    static constexpr qsizetype kMaxLength = 8'000'000;
    // The work of parsing one element of the sanitized text.
    static constexpr double kElementWork = 32;

    // The layout's work and height; stops counting once a bound is passed.
    static PolicyLayoutCost cost(const QTextDocument& document, double textWidth);
    static std::optional<QString> lengthRefusal(qsizetype length);
    // Why a sanitized agreement of `elements` elements cannot be shown, or nothing when it can:
    // built as the viewer builds it. Safe on a worker thread.
    static std::optional<QString> refusal(const QString& sanitizedHtml, qsizetype elements);
};

}  // namespace app
