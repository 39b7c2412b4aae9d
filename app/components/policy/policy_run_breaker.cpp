#include "policy_run_breaker.h"

#include <QTextBoundaryFinder>
#include <optional>

namespace app {

namespace {
constexpr QChar kZeroWidthSpace(0x200B);
}

QString PolicyRunBreaker::pass(const QString& text) {
    const qsizetype length = text.size();
    if (length == 0) return text;
    // The places inside the piece where a line may break. Its start is not one (that depends on
    // the text before it); its end is one when the piece ends in a space.
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    std::optional<QTextBoundaryFinder> graphemes;  // made only once a space has to go in
    QString out;
    qsizetype copied = 0;
    bool broken = false;
    for (qsizetype from = 0; from < length;) {
        qsizetype next = lines.toNextBoundary();
        if (next < 0 || next > length) next = length;
        const bool breaksAtEnd = next < length || text.at(length - 1).isSpace();
        qsizetype at = from;
        // The space that goes in is part of the run it ends.
        while (run_ + (next - at) > kMaxUnbrokenRun) {
            qsizetype cut = std::max(at, at + kMaxUnbrokenRun - 1 - run_);
            // Never between a letter and its accent or inside a surrogate pair: before the
            // character, or after it when it is as long as the run.
            if (!graphemes) graphemes.emplace(QTextBoundaryFinder::Grapheme, text);
            graphemes->setPosition(cut);
            if (!graphemes->isAtBoundary()) {
                const qsizetype before = graphemes->toPreviousBoundary();
                graphemes->setPosition(cut);
                cut = before > at ? before : graphemes->toNextBoundary();
            }
            if (cut < 0 || cut >= next) break;
            out += QStringView(text).mid(copied, cut - copied);
            out += kZeroWidthSpace;
            copied = cut;
            broken = true;
            run_ = 0;
            at = cut;
        }
        run_ = breaksAtEnd ? 0 : run_ + (next - at);
        from = next;
    }
    if (!broken) return text;
    out += QStringView(text).mid(copied);
    return out;
}

}  // namespace app
