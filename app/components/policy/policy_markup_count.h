#pragma once
// What the HTML parser's work on an agreement grows with, counted in one pass over the text before
// it is parsed: its tags, the steps its end tags take through the tags still open (the parser walks
// down to the one an end tag closes, and through all of them for one that closes nothing), the
// attributes of each start tag (the parser compares each with every one before it on the same tag,
// so a tag's cost grows with the square of its attributes), the characters inside start tags after
// their names (attribute values are copied, decoded, read by the sanitizer and again by Qt's style
// parser; those past a start tag's first kLongTag are counted apart) and the characters between tags
// that are not blanks. The pass follows the parser's rules
// for where a tag and a quoted value end, so nothing hides from it inside a value. PolicyLayoutBound
// weighs what it counts.
#include <QString>

namespace app {

struct PolicyMarkupCount {
    // Word processors write a class and a long inline style on every paragraph and span, a few
    // hundred characters; a start tag longer than this is no such tag.
    static constexpr qsizetype kLongTag = 4096;

    double tags = 0;                 // "<" before a letter, "/", "!" or "?"
    double endTagSteps = 0;          // tags still open that end tags pass on their way
    double attributePairs = 0;       // over all start tags, each tag's attributes taken two at a time
    double attributeCharacters = 0;  // inside start tags, after their names
    double longTagCharacters = 0;    // of those, the ones past the first kLongTag of their tag
    double textCharacters = 0;       // outside start tags, blanks left out

    static PolicyMarkupCount of(const QString& html);
};

}  // namespace app
