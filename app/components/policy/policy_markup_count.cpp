#include "policy_markup_count.h"

#include <QHash>
#include <QLatin1StringView>
#include <QList>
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

bool namedOneOf(QStringView tag, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [tag](const char* name) {
        return tag.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
    });
}

// Elements that hold nothing and so never stay open.
bool isVoidElement(QStringView tag) {
    return namedOneOf(tag, {"area", "base", "basefont", "br", "col", "embed", "frame", "hr", "img", "input", "isindex",
                            "link", "meta", "param", "source", "track", "wbr"});
}

// Whether the parser closes an open `open` when `tag` starts (a new paragraph, item, row or cell
// ends the one before it).
bool closedBy(QStringView open, QStringView tag) {
    if (namedOneOf(open, {"p"}))
        return namedOneOf(tag, {"p",  "div", "ul", "ol", "dl",  "li",         "dt", "dd",      "table",  "h1",  "h2",
                                "h3", "h4",  "h5", "h6", "pre", "blockquote", "hr", "address", "center", "form"});
    if (namedOneOf(open, {"li"})) return namedOneOf(tag, {"li"});
    if (namedOneOf(open, {"dt", "dd"})) return namedOneOf(tag, {"dt", "dd"});
    if (namedOneOf(open, {"td", "th"})) return namedOneOf(tag, {"td", "th", "tr"});
    if (namedOneOf(open, {"tr"})) return namedOneOf(tag, {"tr"});
    if (namedOneOf(open, {"option"})) return namedOneOf(tag, {"option"});
    return false;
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

    // An end tag's name is the tag's own cost; anything else in it is read as text. The parser
    // looks for the tag it closes from the innermost open one out, and closes every tag it passes;
    // one that closes nothing has passed them all.
    void endTag() {
        c_ += 2;
        const PolicyMarkupChar nameStart = c_;
        name();
        const QStringView tag(nameStart, c_ - nameStart);
        if (c_ < end_ && *c_ == u'>') ++c_;
        if (!openNames_.contains(tag.toString().toLower())) {
            count_.endTagSteps += double(open_.size());
            return;
        }
        qsizetype at = open_.size() - 1;
        while (open_.at(at).compare(tag, Qt::CaseInsensitive) != 0) --at;
        count_.endTagSteps += double(open_.size() - at);
        while (open_.size() > at) closeLast();
    }

    void opened(QStringView tag, bool selfClosed) {
        while (!open_.isEmpty() && closedBy(open_.last(), tag)) closeLast();
        if (selfClosed || tag.isEmpty() || isVoidElement(tag)) return;
        open_.append(tag);
        ++openNames_[tag.toString().toLower()];
    }

    void closeLast() {
        const QString name = open_.takeLast().toString().toLower();
        if (--openNames_[name] == 0) openNames_.remove(name);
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
        count_.longTagCharacters += double(std::max<qsizetype>(0, c_ - inside - PolicyMarkupCount::kLongTag));
        count_.attributePairs += attributes * (attributes - 1) / 2;
        const bool selfClosed = c_ < end_ && *c_ == u'/';
        if (c_ < end_) c_ += selfClosed ? 2 : 1;
        opened(tag, selfClosed);
        // A script's or a style sheet's content is text to the parser up to its end tag.
        if (tag.compare(QLatin1StringView("script"), Qt::CaseInsensitive) == 0)
            textUntil(QLatin1StringView("</script"), 0);
        else if (tag.compare(QLatin1StringView("style"), Qt::CaseInsensitive) == 0)
            textUntil(QLatin1StringView("</style"), 0);
    }

    PolicyMarkupChar c_;
    const PolicyMarkupChar end_;
    PolicyMarkupCount count_;
    QList<QStringView> open_;        // the start tags still open, innermost last
    QHash<QString, int> openNames_;  // how many of each name are open, in lower case
};

}  // namespace

PolicyMarkupCount PolicyMarkupCount::of(const QString& html) {
    return PolicyMarkupCounter(html.constBegin(), html.constEnd()).run();
}

}  // namespace app
