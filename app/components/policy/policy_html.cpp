#include "policy_html.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bitset>
#include <limits>
#include <map>
#include <memory>
#include <optional>

#include "components/policy/policy_document.h"
#include "components/policy/policy_layout_bound.h"
#include "components/policy/policy_markup_count.h"
#include "components/policy/policy_run_breaker.h"

namespace app {

namespace {

// Elements kept as they are (their attributes are filtered below).
const QSet<QByteArray>& keptElements() {
    static const QSet<QByteArray> kept = {
        "p",     "br",    "hr",   "b",    "strong",  "i",    "em",         "u",    "s",     "strike", "sub",
        "sup",   "small", "big",  "span", "div",     "font", "center",     "h1",   "h2",    "h3",     "h4",
        "h5",    "h6",    "ul",   "ol",   "li",      "dl",   "dt",         "dd",   "table", "thead",  "tbody",
        "tfoot", "tr",    "td",   "th",   "caption", "a",    "blockquote", "pre",  "code",  "tt",     "kbd",
        "samp",  "var",   "cite", "q",    "address", "del",  "ins",        "label"};
    return kept;
}

// Elements that go with everything inside them: what runs, loads, or only describes the page.
const QSet<QByteArray>& droppedWithContent() {
    static const QSet<QByteArray> dropped = {"script", "style",   "iframe",   "frame",  "frameset",  "object",
                                             "embed",  "applet",  "noscript", "svg",    "math",      "template",
                                             "head",   "title",   "textarea", "select", "audio",     "video",
                                             "canvas", "noembed", "noframes", "xmp",    "plaintext", "button"};
    return dropped;
}

// Attributes kept on any kept element; "href" (on a) and "style" are judged by their value.
const QSet<QByteArray>& keptAttributes() {
    static const QSet<QByteArray> kept = {"align", "valign", "color", "face", "dir", "type", "title"};
    return kept;
}

// Kept attributes that hold a number (a length may end in "%" or "px"); a value that is not
// one plain number is dropped.
const QSet<QByteArray>& numericAttributes() {
    static const QSet<QByteArray> numeric = {"colspan",     "rowspan",     "width", "border",
                                             "cellpadding", "cellspacing", "size",  "start"};
    return numeric;
}

// Every number kept in an attribute or a style value is cut to this size. Qt's text layout
// takes minutes or never ends on a table cell padded by millions of pixels, and a span or width
// of millions builds as many cells; no agreement needs more than a thousand of anything.
constexpr double kPolicyHtmlMaxNumber = 1000;

// A number as written in HTML or CSS, exponent included ("1e8" reads as a hundred million);
// not one that is part of a word or a colour ("#1e8a00").
const QRegularExpression& numberPattern() {
    static const QRegularExpression number(
        QStringLiteral(R"((?<![#\w.])(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:e[+-]?[0-9]+)?)"),
        QRegularExpression::CaseInsensitiveOption);
    return number;
}

// Whether a value may hold a number above the cap: only one with four digits in a row or an
// exponent can. Word processors write a long style on every paragraph and span, with small numbers
// only, so most values skip the search below and its allocations.
bool mayHoldALargeNumber(QStringView value) {
    int wholeDigits = 0;  // in a row, before any point
    bool afterPoint = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (!afterPoint && ++wholeDigits >= 4) return true;
            continue;
        }
        if ((c == u'e' || c == u'E') && i > 0 && i + 1 < value.size()) {
            const char16_t before = value[i - 1].unicode(), after = value[i + 1].unicode();
            const bool numberBefore = (before >= u'0' && before <= u'9') || before == u'.';
            if (numberBefore && ((after >= u'0' && after <= u'9') || after == u'+' || after == u'-')) return true;
        }
        afterPoint = c == u'.';
        wholeDigits = 0;
    }
    return false;
}

// Appends the value with every number above the cap cut to it.
void appendClampedNumbers(QString& out, QStringView value) {
    if (!mayHoldALargeNumber(value)) {
        out += value;
        return;
    }
    qsizetype from = 0;
    for (auto it = numberPattern().globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += value.mid(from, m.capturedStart() - from);
        if (m.capturedView().toDouble() > kPolicyHtmlMaxNumber)
            out += QString::number(kPolicyHtmlMaxNumber);
        else
            out += m.capturedView();
        from = m.capturedEnd();
    }
    out += value.mid(from);
}

// A numeric attribute's value with its number clamped, or nothing when it is not a plain number
// (Qt reads "inf" and "nan" as numbers too).
std::optional<QString> numericAttribute(const QString& value) {
    static const QRegularExpression plain(
        QStringLiteral(R"(^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:e[+-]?[0-9]+)?(?:%|px)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = value.trimmed();
    if (!plain.match(trimmed).hasMatch()) return std::nullopt;
    QString clamped;
    appendClampedNumbers(clamped, trimmed);
    return clamped;
}

// Style properties that only change how text looks.
constexpr std::array kKeptStyleProperties = {
    QLatin1String("color"),         QLatin1String("background-color"), QLatin1String("font-weight"),
    QLatin1String("font-style"),    QLatin1String("font-size"),        QLatin1String("font-family"),
    QLatin1String("text-align"),    QLatin1String("text-decoration"),  QLatin1String("text-indent"),
    QLatin1String("line-height"),   QLatin1String("margin"),           QLatin1String("margin-top"),
    QLatin1String("margin-bottom"), QLatin1String("margin-left"),      QLatin1String("margin-right"),
    QLatin1String("padding"),       QLatin1String("vertical-align"),   QLatin1String("white-space")};

// The kept property a declaration names, in any case of its ASCII letters; -1 for any other.
int keptStyleProperty(QStringView name) {
    for (size_t i = 0; i < kKeptStyleProperties.size(); ++i) {
        const QLatin1String kept = kKeptStyleProperties[i];
        if (name.size() == kept.size() && std::equal(name.begin(), name.end(), kept.begin(), [](QChar c, char k) {
                return c.unicode() < 0x80 && QChar::toLower(c.unicode()) == char16_t(k);
            }))
            return int(i);
    }
    return -1;
}

bool plainStyleCharacters(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.isLetterOrNumber() || QStringView(u" #%.,-'\"").contains(c); });
}

// A style value may hold words, numbers, units, colours and rgb(): no function that loads, no
// escapes, no comments, no at-rules.
bool isPlainStyleValue(QStringView value) {
    const QStringView trimmed = value.trimmed();
    // ASCII without a colour function is judged as it stands, without a copy: word processors
    // write a long style on every paragraph and span.
    const bool ascii = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && !trimmed.contains(u"rgb", Qt::CaseInsensitive)) return plainStyleCharacters(trimmed);
    QString rest = trimmed.toString().toLower();
    static const QRegularExpression rgb(QStringLiteral(R"(rgba?\([0-9.,%\s]*\))"));
    rest.remove(rgb);
    return plainStyleCharacters(rest);
}

// Qt reads the words "inf" and "nan" as numbers where a length is expected.
bool namesANonNumber(QStringView value) {
    if (!value.contains(u"inf", Qt::CaseInsensitive) && !value.contains(u"nan", Qt::CaseInsensitive)) return false;
    static const QRegularExpression word(QStringLiteral(R"(\b(?:inf|infinity|nan)\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return word.match(value).hasMatch();
}

// Qt looks for a fallback font for each family it does not know, every time the text is laid out
// (2,000 unknown families stood the window still for a second at each opening); an agreement names
// a few. The first distinct families are kept; a value that names any other is dropped.
constexpr qsizetype kPolicyHtmlMaxFontFamilies = 16;

class PolicyFontFamilies {
public:
    // Whether a font-family value (or a font's face) is kept, counting its families if so.
    bool admit(QStringView value) {
        // Word processors name the same families on every paragraph and span.
        if (value == lastAdmitted_) return true;
        QSet<QString> added;
        for (const QStringView part : value.split(u',')) {
            QStringView family = part.trimmed();
            if (family.size() >= 2 && (family.front() == u'"' || family.front() == u'\'') &&
                family.back() == family.front())
                family = family.mid(1, family.size() - 2).trimmed();
            const QString name = family.toString().toLower();
            if (name.isEmpty() || kept_.contains(name)) continue;
            added.insert(name);
            if (kept_.size() + added.size() > kPolicyHtmlMaxFontFamilies) return false;
        }
        kept_.unite(added);
        lastAdmitted_ = value.toString();
        return true;
    }

private:
    QSet<QString> kept_;
    QString lastAdmitted_;  // admitting it again adds nothing
};

// Of the declarations of one property the last one kept is the one that counts, so only that one
// is written: a style that repeats a declaration eighty thousand times (a 980 KB attribute) took a
// second to check and for Qt to read again. The declarations are read in place, from the end.
QString cleanStyle(QStringView style, PolicyFontFamilies& families) {
    struct Kept {
        int property;
        QStringView value;
    };
    std::bitset<kKeptStyleProperties.size()> decided;
    QVarLengthArray<Kept, kKeptStyleProperties.size()> kept;  // last first
    for (qsizetype end = style.size(); end > 0 && !decided.all();) {
        const qsizetype semicolon = style.lastIndexOf(u';', end - 1);
        const QStringView declaration = style.mid(semicolon + 1, end - semicolon - 1);
        end = std::max<qsizetype>(semicolon, 0);
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0) continue;
        const int property = keptStyleProperty(declaration.left(colon).trimmed());
        if (property < 0 || decided[size_t(property)]) continue;
        const QStringView value = declaration.mid(colon + 1).trimmed();
        if (!isPlainStyleValue(value) || namesANonNumber(value)) continue;
        if (kKeptStyleProperties[size_t(property)] == QLatin1String("font-family") && !families.admit(value)) continue;
        decided.set(size_t(property));
        kept.append({property, value});
    }
    QString out;
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        if (!out.isEmpty()) out += u"; ";
        out += kKeptStyleProperties[size_t(it->property)];
        out += u": ";
        appendClampedNumbers(out, it->value);
    }
    return out;
}

bool isWebLink(const QString& href) {
    const QUrl url(href.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString attributeValue(const xmlNode* element, const xmlAttr* attr) {
    xmlChar* raw = xmlNodeListGetString(element->doc, attr->children, 1);
    QString value = raw ? QString::fromUtf8(reinterpret_cast<const char*>(raw)) : QString();
    xmlFree(raw);
    return value;
}

// Whether an anchor stays a link: one with a web address, and one with no address at all (a
// named anchor included), which a tap reports as an invalid address. An anchor with any other
// address is written as its text.
bool keepsLink(const xmlNode* anchor) {
    for (const xmlAttr* attr = anchor->properties; attr; attr = attr->next) {
        if (QByteArray(reinterpret_cast<const char*>(attr->name)).toLower() != "href") continue;
        const QString value = attributeValue(anchor, attr);
        return value.trimmed().isEmpty() || isWebLink(value);
    }
    return true;
}

QString attributes(const xmlNode* element, const QByteArray& tag, PolicyFontFamilies& families) {
    QString out;
    bool hasAddress = false;
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        const QByteArray name = QByteArray(reinterpret_cast<const char*>(attr->name)).toLower();
        // Word processors put a class or a language on every paragraph and span: such an attribute
        // goes without its value being read.
        if (name != "href" && name != "style" && !numericAttributes().contains(name) &&
            !keptAttributes().contains(name))
            continue;
        QString value = attributeValue(element, attr);
        if (name == "href") {
            if (tag != "a" || hasAddress) continue;
            if (value.trimmed().isEmpty())
                value.clear();
            else if (isWebLink(value))
                value = QUrl(value.trimmed()).toString(QUrl::FullyEncoded);
            else
                continue;
            hasAddress = true;
        } else if (numericAttributes().contains(name)) {
            const std::optional<QString> number = numericAttribute(value);
            if (!number) continue;
            value = *number;
        } else if (name == "style") {
            value = cleanStyle(value, families);
            if (value.isEmpty()) continue;
        } else if (!keptAttributes().contains(name) || (name == "face" && !families.admit(value))) {
            continue;
        }
        out += u' ';
        out += QLatin1String(name);
        out += u"=\"";
        out += value.toHtmlEscaped();
        out += u'"';
    }
    // A link without an address stays a link (Qt keeps an anchor only with an href), so a tap on
    // it can say that it leads nowhere.
    if (tag == "a" && !hasAddress) out += QStringLiteral(" href=\"\"");
    return out;
}

// Elements nested deeper than this are written as their text only: no agreement nests so deep,
// and the walk below recurses once per level.
constexpr int kPolicyHtmlMaxDepth = 256;

// Qt lays out each level of nested tables twice over, so the time doubles with every level
// (twenty empty levels took 22 s). Agreements nest two or three; a table deeper than this is
// written as blocks of its text.
constexpr int kPolicyHtmlMaxTableNesting = 4;

// Each level of nested lists indents its items by another 40 pixels: twenty levels (a text of 276
// bytes) pushed the items past the viewer's right edge. A list deeper than this is written as
// blocks of its items, as deep tables are.
constexpr int kPolicyHtmlMaxListNesting = 6;

const QSet<QByteArray>& tableParts() {
    static const QSet<QByteArray> parts = {"table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption"};
    return parts;
}

// Kept elements that sit inside a line; every other kept element starts a block.
const QSet<QByteArray>& inlineElements() {
    static const QSet<QByteArray> inlines = {"a",   "b",    "strong", "i",    "em",   "u",    "s",    "strike",
                                             "sub", "sup",  "small",  "big",  "span", "font", "code", "tt",
                                             "kbd", "samp", "var",    "cite", "q",    "del",  "ins",  "label"};
    return inlines;
}

bool isText(const xmlNode* node) { return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE; }

QByteArray tagOf(const xmlNode* element) { return QByteArray(reinterpret_cast<const char*>(element->name)).toLower(); }

// The places a table's cells take in its grid: rows times the widest row, where a row is as wide
// as its cells' spans and the cells of earlier rows that reach down into it.
class PolicyTableGrid {
public:
    void startRow() {
        ++rows_;
        covered_ += coverFromNextRow_;
        coverFromNextRow_ = 0;
        if (const auto ended = releasedAt_.find(rows_); ended != releasedAt_.end()) {
            covered_ -= ended->second;
            releasedAt_.erase(ended);
        }
        width_ = covered_;
    }
    void addCell(qsizetype columnSpan, qsizetype rowSpan) {
        if (rows_ == 0) startRow();
        width_ += columnSpan;
        columns_ = std::max(columns_, width_);
        if (rowSpan > 1) {
            coverFromNextRow_ += columnSpan;
            releasedAt_[rows_ + rowSpan] += columnSpan;
        }
    }
    double places() const { return double(rows_) * double(columns_); }

private:
    qsizetype rows_ = 0, columns_ = 0, width_ = 0, covered_ = 0, coverFromNextRow_ = 0;
    std::map<qsizetype, qsizetype> releasedAt_;  // row -> columns no longer covered from there
};

// Writes the kept part of a parsed document as HTML, counting on the way what building it will
// take (PolicyLayoutBound). The walk ends early, leaving the text unfinished, once that work passes
// `budget` or a stop is asked.
class PolicyHtmlWriter {
public:
    PolicyHtmlWriter(qsizetype expectedSize, double budget, const PolicyHtml::StopRequested& stopRequested)
        : budget_(budget), stopRequested_(stopRequested) {
        out_.reserve(expectedSize);
    }
    void node(const xmlNode* node, int depth);
    QString take() { return std::move(out_); }
    double buildWork() const { return work_; }
    bool overBudget() const { return work_ > budget_; }
    bool stopped() const { return stopped_; }

private:
    // Whether the walk has to end here; asks for a stop only now and then.
    bool halted() {
        if (overBudget() || stopped_) return true;
        if (++sinceStopCheck_ >= 256) {
            sinceStopCheck_ = 0;
            stopped_ = stopRequested_ && stopRequested_();
        }
        return stopped_;
    }
    void children(const xmlNode* node, int depth) {
        for (const xmlNode* child = node->children; child && !halted(); child = child->next) this->node(child, depth);
    }
    void text(const xmlNode* node);
    void textOnly(const xmlNode* root);
    void element(const xmlNode* node, const QByteArray& tag, int depth);
    void countStructure(const xmlNode* node, const QByteArray& tag);

    QString out_;
    PolicyRunBreaker runs_;
    PolicyFontFamilies families_;
    int tables_ = 0;  // tables around the node being written, kept or not
    int lists_ = 0;   // lists around the node being written, kept or not
    const double budget_;
    const PolicyHtml::StopRequested& stopRequested_;
    double work_ = 0;
    int sinceStopCheck_ = 0;
    bool stopped_ = false;
    QList<qsizetype> listItems_;    // items so far of each list around the node
    QList<PolicyTableGrid> grids_;  // of each kept table around the node
    QList<double> gridWorkCounted_;
};

// Characters that are not blanks, counted in the parser's UTF-8 without decoding it.
qsizetype visibleCharacters(const char* utf8) {
    qsizetype count = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(utf8); *c; ++c)
        if ((*c & 0xC0) != 0x80 && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && *c != '\f') ++count;
    return count;
}

void PolicyHtmlWriter::text(const xmlNode* node) {
    if (!node->content) return;
    const char* content = reinterpret_cast<const char*>(node->content);
    // Counted before it is decoded, so a text far over the budget is never taken apart.
    work_ += PolicyLayoutBound::kWrittenCharacterWork * double(visibleCharacters(content));
    if (overBudget()) return;
    out_ += runs_.pass(QString::fromUtf8(content)).toHtmlEscaped();
}

void PolicyHtmlWriter::node(const xmlNode* node, int depth) {
    if (halted()) return;
    if (isText(node)) {
        text(node);
        return;
    }
    // Comments, processing instructions, entities that were not expanded: nothing is shown.
    if (node->type != XML_ELEMENT_NODE) return;
    const QByteArray tag = tagOf(node);
    if (droppedWithContent().contains(tag)) return;
    if (depth >= kPolicyHtmlMaxDepth) {
        textOnly(node);
        return;
    }
    if (!keptElements().contains(tag) || (tag == "a" && !keepsLink(node))) {
        children(node, depth + 1);
        return;
    }
    element(node, tag, depth);
}

void PolicyHtmlWriter::element(const xmlNode* node, const QByteArray& tag, int depth) {
    const bool isTable = tag == "table";
    const bool list = tag == "ul" || tag == "ol";
    const bool flattened =
        (tableParts().contains(tag) && (isTable ? tables_ + 1 : tables_) > kPolicyHtmlMaxTableNesting) ||
        ((list || tag == "li") && (list ? lists_ + 1 : lists_) > kPolicyHtmlMaxListNesting);
    const QString name = flattened ? QStringLiteral("div") : QString::fromLatin1(tag);
    const bool block = !inlineElements().contains(tag);
    if (block) runs_.blockBoundary();
    work_ += tag == "a" ? PolicyLayoutBound::kLinkWork : PolicyLayoutBound::kElementWork;
    out_ += u'<';
    out_ += name;
    if (!flattened) out_ += attributes(node, tag, families_);
    if (tag == "br" || tag == "hr") {
        out_ += u'>';
        return;
    }
    out_ += u'>';
    const bool grid = isTable && !flattened;
    const bool itemList = list && !flattened;
    if (itemList) listItems_.append(0);
    if (grid) {
        grids_.append(PolicyTableGrid());
        gridWorkCounted_.append(0);
    }
    if (!flattened) countStructure(node, tag);
    if (isTable) ++tables_;
    if (list) ++lists_;
    children(node, depth + 1);
    if (isTable) --tables_;
    if (list) --lists_;
    if (itemList) listItems_.removeLast();
    if (grid) {
        grids_.removeLast();
        gridWorkCounted_.removeLast();
    }
    out_ += QStringLiteral("</") + name + u'>';
    if (block) runs_.blockBoundary();
}

// A list item and a table's rows and cells add to what building takes as they come: the k-th item
// of a list adds its pairs with the items before it, a row or a cell the places its table's grid
// grows by.
void PolicyHtmlWriter::countStructure(const xmlNode* node, const QByteArray& tag) {
    if (tag == "li" && !listItems_.isEmpty()) {
        const qsizetype items = ++listItems_.last();
        work_ += PolicyLayoutBound::kListItemPairWork * double(2 * items - 1);
        return;
    }
    const bool row = tag == "tr", cell = tag == "td" || tag == "th";
    if (grids_.isEmpty() || (!row && !cell)) return;
    PolicyTableGrid& grid = grids_.last();
    if (row) {
        grid.startRow();
    } else {
        const auto span = [node](const char* name) {
            xmlChar* raw = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
            const std::optional<QString> value =
                raw ? numericAttribute(QString::fromUtf8(reinterpret_cast<const char*>(raw))) : std::nullopt;
            xmlFree(raw);
            return value ? std::max<qsizetype>(1, qsizetype(value->toDouble())) : 1;
        };
        grid.addCell(span("colspan"), span("rowspan"));
    }
    const double places = grid.places();
    work_ += PolicyLayoutBound::kGridCellWork * (places - gridWorkCounted_.last());
    gridWorkCounted_.last() = places;
}

// The text inside an element, without recursion however deep it nests; what runs or describes
// the page still goes with its content.
void PolicyHtmlWriter::textOnly(const xmlNode* root) {
    const xmlNode* node = root->children;
    while (node && !halted()) {
        if (isText(node)) {
            text(node);
        } else if (node->type == XML_ELEMENT_NODE && node->children && !droppedWithContent().contains(tagOf(node))) {
            node = node->children;
            continue;
        }
        while (!node->next) {
            node = node->parent;
            if (!node || node == root) return;
        }
        node = node->next;
    }
}

// The sanitized text and what building it takes.
struct PolicyWritten {
    QString html;
    double buildWork = 0;  // when over the budget, the text is unfinished
    bool stopped = false;  // the text is unfinished: a stop was asked
};

// Lets a stop end the parse: the parser's callbacks for elements and text ask for one now and then
// and halt the parser, which then reads nothing more.
class PolicyParseStop {
public:
    PolicyParseStop(htmlParserCtxtPtr parser, const PolicyHtml::StopRequested& stopRequested)
        : stopRequested_(stopRequested),
          startElement_(parser->sax->startElement),
          characters_(parser->sax->characters) {
        if (!stopRequested_) return;
        parser->_private = this;
        parser->sax->startElement = [](void* context, const xmlChar* name, const xmlChar** attributes) {
            auto* parser = static_cast<htmlParserCtxtPtr>(context);
            auto* self = static_cast<PolicyParseStop*>(parser->_private);
            self->startElement_(context, name, attributes);
            self->check(parser);
        };
        parser->sax->characters = [](void* context, const xmlChar* text, int length) {
            auto* parser = static_cast<htmlParserCtxtPtr>(context);
            auto* self = static_cast<PolicyParseStop*>(parser->_private);
            self->characters_(context, text, length);
            self->check(parser);
        };
    }
    bool stopped() const { return stopped_; }

private:
    void check(htmlParserCtxtPtr parser) {
        if (stopped_ || ++sinceCheck_ < 256) return;
        sinceCheck_ = 0;
        if (!stopRequested_()) return;
        stopped_ = true;
        xmlStopParser(parser);
    }

    const PolicyHtml::StopRequested& stopRequested_;
    const startElementSAXFunc startElement_;
    const charactersSAXFunc characters_;
    int sinceCheck_ = 0;
    bool stopped_ = false;
};

PolicyWritten written(const QString& html, double budget, const PolicyHtml::StopRequested& stopRequested) {
    // The parser's global tables are set up once, before the first parse, whichever thread runs it.
    static const bool parserReady = (xmlInitParser(), true);
    Q_UNUSED(parserReady);
    const QByteArray utf8 = html.toUtf8();
    if (utf8.isEmpty()) return {};
    const std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)> parser(htmlNewParserCtxt(), htmlFreeParserCtxt);
    std::optional<PolicyParseStop> parseStop;
    htmlDocPtr doc = nullptr;
    if (parser) {
        parseStop.emplace(parser.get(), stopRequested);
        // Without the huge-document option the parser stops at a nesting depth of 256 and hands
        // back the part before it; with it the whole text arrives and the walk bounds the depth.
        doc = htmlCtxtReadMemory(
            parser.get(), utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
            HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE);
    }
    if (parseStop && parseStop->stopped()) {
        xmlFreeDoc(doc);
        return {QString(), 0, true};
    }
    if (!doc) {
        const double work = double(html.size());
        if (work > budget) return {QString(), work};
        return {PolicyRunBreaker().pass(html).toHtmlEscaped(), work};
    }
    PolicyHtmlWriter writer(html.size(), budget, stopRequested);
    for (const xmlNode* node = doc->children; node; node = node->next) writer.node(node, 0);
    xmlFreeDoc(doc);
    return {writer.take(), writer.buildWork(), writer.stopped()};
}

// Whether anything of a built text is left, a blank included: a text whose characters the parse
// turned into nothing fails as an unreadable reply does, never as an empty page, but markup that
// holds nothing (an empty paragraph) or a blank shows the empty page it is.
bool holdsText(const QTextDocument& document) {
    const QString text = document.toPlainText();
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c != u'\n' && c != QChar::ParagraphSeparator && c != QChar::LineSeparator && c != QChar(0x200B) &&
               c != QChar::ObjectReplacementCharacter;
    });
}

}  // namespace

QString PolicyHtml::sanitized(const QString& html) {
    return written(html, std::numeric_limits<double>::infinity(), {}).html;
}

PolicyHtml::Prepared PolicyHtml::prepared(const QString& html, const StopRequested& stopRequested) {
    const auto stopped = [&] { return stopRequested && stopRequested(); };
    const auto refused = [](const QString& why) { return Prepared{QString(), why, nullptr, false}; };
    if (std::optional<QString> tooLong = PolicyLayoutBound::lengthRefusal(html.size())) return refused(*tooLong);
    const PolicyMarkupCount markup = PolicyMarkupCount::of(html);
    if (std::optional<QString> tooMany = PolicyLayoutBound::buildRefusal(PolicyLayoutBound::parseWork(markup)))
        return refused(*tooMany);
    const PolicyWritten sanitized = written(html, PolicyLayoutBound::kMaxBuildWork, stopRequested);
    if (sanitized.stopped || stopped()) return {QString(), QString(), nullptr, true};
    if (std::optional<QString> tooLarge = PolicyLayoutBound::buildRefusal(sanitized.buildWork))
        return refused(*tooLarge);
    std::shared_ptr<PolicyDocument> document = PolicyDocument::built(sanitized.html);
    if (stopped()) return {QString(), QString(), nullptr, true};
    PolicyLayoutBound::keepInsideTheWidth(*document, PolicyLayoutBound::kTextWidth);
    const PolicyLayoutCost cost = PolicyLayoutBound::cost(*document, PolicyLayoutBound::kTextWidth);
    if (std::optional<QString> refusal = PolicyLayoutBound::refusal(cost)) return refused(*refusal);
    document->setLayoutWork(cost.work);
    if (markup.textCharacters > 0 && !holdsText(*document))
        return refused(QStringLiteral("the agreement has no text to show"));
    // The viewer lays it out and draws it on the event loop: it lives there from now on.
    if (QCoreApplication* application = QCoreApplication::instance()) document->moveToThread(application->thread());
    return {sanitized.html, QString(), std::move(document), false};
}

}  // namespace app
