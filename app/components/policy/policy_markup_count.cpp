#include "policy_markup_count.h"

#include <algorithm>

namespace app {

namespace {

using PolicyMarkupChar = const QChar*;

bool isMarkupBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

bool isAsciiLetter(QChar c) {
    const char16_t lower = c.unicode() | 0x20;
    return lower >= u'a' && lower <= u'z';
}

bool startsName(QChar c) { return isAsciiLetter(c) || c == u'_' || c == u':' || c == u'.'; }

bool inName(QChar c) { return startsName(c) || (c >= u'0' && c <= u'9') || c == u'-'; }

// Where the text from `c` starts with `word`, letters in any case.
bool startsWith(PolicyMarkupChar c, PolicyMarkupChar end, QLatin1StringView word) {
    return end - c >= word.size() && QStringView(c, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

class PolicyMarkupCounter {
public:
    PolicyMarkupCounter(PolicyMarkupChar begin, PolicyMarkupChar end) : c_(begin), end_(end) {}

    PolicyMarkupCount run() {
        while (c_ < end_) {
            if (*c_ == u'<' && c_ + 1 < end_) {
                const QChar next = c_[1];
                if (isAsciiLetter(next)) {
                    startTag();
                    continue;
                }
                if (next == u'/' || next == u'!' || next == u'?') count_.tags += 1;
                if (next == u'/') {
                    endTag();
                    continue;
                }
                if (startsWith(c_, end_, QLatin1StringView("<!--"))) {
                    textUntil(QLatin1StringView("-->"), 4);
                    continue;
                }
            }
            text(1);
        }
        return count_;
    }

private:
    void text(qsizetype length) {
        for (const PolicyMarkupChar stop = std::min(end_, c_ + length); c_ < stop; ++c_)
            if (!isMarkupBlank(*c_)) count_.textCharacters += 1;
    }

    // Text (a comment's, a script's) up to `closing` or the text's end; the closing is left to be
    // read as usual.
    void textUntil(QLatin1StringView closing, qsizetype skip) {
        text(skip);
        while (c_ < end_ && !startsWith(c_, end_, closing)) text(1);
    }

    void name() {
        while (c_ < end_ && inName(*c_)) ++c_;
    }

    void skipBlanks() {
        while (c_ < end_ && isMarkupBlank(*c_)) ++c_;
    }

    // An attribute's value after its "=": quoted up to the same quote (">" included), otherwise up
    // to a blank or ">".
    void value() {
        skipBlanks();
        if (c_ < end_ && (*c_ == u'"' || *c_ == u'\'')) {
            const QChar quote = *c_++;
            while (c_ < end_ && *c_ != quote) ++c_;
            if (c_ < end_) ++c_;
            return;
        }
        while (c_ < end_ && !isMarkupBlank(*c_) && *c_ != u'>') ++c_;
    }

    // An end tag's name is the tag's own cost; anything else in it is read as text.
    void endTag() {
        c_ += 2;
        name();
        if (c_ < end_ && *c_ == u'>') ++c_;
    }

    bool atTagEnd() const { return *c_ == u'>' || (*c_ == u'/' && c_ + 1 < end_ && c_[1] == u'>'); }

    // From its "<" to after its ">" (or the text's end). What the parser cannot read as an
    // attribute is skipped up to a blank or the tag's end.
    void startTag() {
        count_.tags += 1;
        ++c_;
        const PolicyMarkupChar nameStart = c_;
        name();
        const QStringView tag(nameStart, c_ - nameStart);
        const PolicyMarkupChar inside = c_;
        double attributes = 0;
        skipBlanks();
        while (c_ < end_ && !atTagEnd()) {
            if (startsName(*c_)) {
                name();
                attributes += 1;
                skipBlanks();
                if (c_ < end_ && *c_ == u'=') {
                    ++c_;
                    value();
                }
            } else {
                while (c_ < end_ && !isMarkupBlank(*c_) && !atTagEnd()) ++c_;
            }
            skipBlanks();
        }
        count_.attributeCharacters += double(c_ - inside);
        count_.attributePairs += attributes * (attributes - 1) / 2;
        if (c_ < end_) c_ += *c_ == u'/' ? 2 : 1;
        // A script's or a style sheet's content is text to the parser up to its end tag.
        if (tag.compare(QLatin1StringView("script"), Qt::CaseInsensitive) == 0)
            textUntil(QLatin1StringView("</script"), 0);
        else if (tag.compare(QLatin1StringView("style"), Qt::CaseInsensitive) == 0)
            textUntil(QLatin1StringView("</style"), 0);
    }

    PolicyMarkupChar c_;
    const PolicyMarkupChar end_;
    PolicyMarkupCount count_;
};

}  // namespace

PolicyMarkupCount PolicyMarkupCount::of(const QString& html) {
    return PolicyMarkupCounter(html.constBegin(), html.constEnd()).run();
}

}  // namespace app
