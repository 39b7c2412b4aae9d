#pragma once
// What the HTML parser's work on an agreement grows with, counted in one pass over the text before
// it is parsed: its tags (an end tag that closes nothing walks every tag still open), the
// attributes of each start tag (the parser compares each with every one before it on the same tag,
// so a tag's cost grows with the square of its attributes), the characters inside start tags after
// their names (attribute values are copied, decoded, read by the sanitizer and again by Qt's style
// parser) and the characters between tags that are not blanks. The pass follows the parser's rules
// for where a tag and a quoted value end, so nothing hides from it inside a value. PolicyLayoutBound
// weighs what it counts.
#include <QString>

namespace app {

struct PolicyMarkupCount {
    double tags = 0;                 // "<" before a letter, "/", "!" or "?"
    double attributePairs = 0;       // over all start tags, each tag's attributes taken two at a time
    double attributeCharacters = 0;  // inside start tags, after their names
    double textCharacters = 0;       // outside start tags, blanks left out

    static PolicyMarkupCount of(const QString& html);
};

}  // namespace app
