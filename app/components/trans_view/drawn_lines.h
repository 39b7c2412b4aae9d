#pragma once
// What a laid out document draws, line by line: its blocks, its lines' places and each line's runs
// of text in one format. Two of them of one document before and after a change tell which lines
// draw differently: a highlight that moves recolours the lines of two sentences, and only those
// need drawing again.
#include <QRectF>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <optional>
#include <vector>

class QTextDocument;

namespace app {

class DrawnLines {
public:
    static DrawnLines of(const QTextDocument& document);

    // The band of the document (its whole width, from the top of the first line that draws
    // differently to the top of the line after the last one) that `after` draws differently from
    // `before`: empty when they draw the same; nothing when the lines themselves moved, broke
    // elsewhere or changed direction, so that all of it draws differently.
    static std::optional<QRectF> changedBand(const DrawnLines& before, const DrawnLines& after);

private:
    struct Block {
        QTextBlockFormat format;
        Qt::LayoutDirection direction;
        bool operator==(const Block&) const = default;
    };
    struct Run {
        QString text;
        QTextCharFormat format;
        bool operator==(const Run&) const = default;
    };
    struct Line {
        int position;  // in the document
        int length;
        // In the document, as wide as it is laid out and as tall as the pitch to the next line.
        QRectF rect;
        std::vector<Run> runs;  // adjacent runs in one format are one
        bool samePlace(const Line& other) const {
            return position == other.position && length == other.length && rect == other.rect;
        }
    };
    std::vector<Block> blocks_;
    std::vector<Line> lines_;
};

}  // namespace app
