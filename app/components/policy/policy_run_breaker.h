#pragma once
// Qt's line breaking takes time that grows with the square of a run that offers no place to
// break a line: 690 KB without a space took half a minute to lay out. The agreement's text passes
// through here in reading order, and wherever more than `kMaxUnbrokenRun` characters follow one
// another without such a place, a zero-width space goes in: it shows nothing and lets the line
// break there. Ordinary text, Chinese included, offers a break every few characters and comes out
// unchanged.
#include <QString>

namespace app {

class PolicyRunBreaker {
public:
    static constexpr qsizetype kMaxUnbrokenRun = 500;

    // The next piece of text in the same flow (the run goes on across inline tags), with the
    // zero-width spaces it needs.
    QString pass(const QString& text);
    // A block starts or ends: a line breaks there anyway.
    void blockBoundary() { run_ = 0; }

private:
    qsizetype run_ = 0;  // characters since the last place a line may break
};

}  // namespace app
