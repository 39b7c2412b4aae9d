#include "policy_html.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <memory>
#include <optional>

#include "components/policy/policy_layout_bound.h"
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

QString clampedNumbers(const QString& value) {
    QString out;
    qsizetype from = 0;
    for (auto it = numberPattern().globalMatch(value); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(value).mid(from, m.capturedStart() - from);
        const double number = m.captured().toDouble();
        out += number > kPolicyHtmlMaxNumber ? QString::number(kPolicyHtmlMaxNumber) : m.captured();
        from = m.capturedEnd();
    }
    out += QStringView(value).mid(from);
    return out;
}

// A numeric attribute's value with its number clamped, or nothing when it is not a plain number
// (Qt reads "inf" and "nan" as numbers too).
std::optional<QString> numericAttribute(const QString& value) {
    static const QRegularExpression plain(
        QStringLiteral(R"(^[+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:e[+-]?[0-9]+)?(?:%|px)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = value.trimmed();
    if (!plain.match(trimmed).hasMatch()) return std::nullopt;
    return clampedNumbers(trimmed);
}

// Style properties that only change how text looks.
const QSet<QString>& keptStyleProperties() {
    static const QSet<QString> kept = {
        QStringLiteral("color"),         QStringLiteral("background-color"), QStringLiteral("font-weight"),
        QStringLiteral("font-style"),    QStringLiteral("font-size"),        QStringLiteral("font-family"),
        QStringLiteral("text-align"),    QStringLiteral("text-decoration"),  QStringLiteral("text-indent"),
        QStringLiteral("line-height"),   QStringLiteral("margin"),           QStringLiteral("margin-top"),
        QStringLiteral("margin-bottom"), QStringLiteral("margin-left"),      QStringLiteral("margin-right"),
        QStringLiteral("padding"),       QStringLiteral("vertical-align"),   QStringLiteral("white-space")};
    return kept;
}

// A style value may hold words, numbers, units, colours and rgb(): no function that loads, no
// escapes, no comments, no at-rules.
bool isPlainStyleValue(const QString& value) {
    QString rest = value.trimmed().toLower();
    static const QRegularExpression rgb(QStringLiteral(R"(rgba?\([0-9.,%\s]*\))"));
    rest.remove(rgb);
    for (QChar c : rest) {
        if (c.isLetterOrNumber() || QStringLiteral(" #%.,-'\"").contains(c)) continue;
        return false;
    }
    return true;
}

// Qt reads the words "inf" and "nan" as numbers where a length is expected.
bool namesANonNumber(const QString& value) {
    static const QRegularExpression word(QStringLiteral(R"(\b(?:inf|infinity|nan)\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return word.match(value).hasMatch();
}

QString cleanStyle(const QString& style) {
    QStringList kept;
    for (const QString& declaration : style.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0) continue;
        const QString property = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (keptStyleProperties().contains(property) && isPlainStyleValue(value) && !namesANonNumber(value))
            kept << property + QStringLiteral(": ") + clampedNumbers(value);
    }
    return kept.join(QStringLiteral("; "));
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

QString attributes(const xmlNode* element, const QByteArray& tag) {
    QString out;
    bool hasAddress = false;
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        const QByteArray name = QByteArray(reinterpret_cast<const char*>(attr->name)).toLower();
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
            value = cleanStyle(value);
            if (value.isEmpty()) continue;
        } else if (!keptAttributes().contains(name)) {
            continue;
        }
        out += u' ' + QString::fromLatin1(name) + QStringLiteral("=\"") + value.toHtmlEscaped() + u'"';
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

// Writes the kept part of a parsed document as HTML.
class PolicyHtmlWriter {
public:
    explicit PolicyHtmlWriter(qsizetype expectedSize) { out_.reserve(expectedSize); }
    void node(const xmlNode* node, int depth);
    QString take() { return std::move(out_); }
    qsizetype elements() const { return elements_; }

private:
    void children(const xmlNode* node, int depth) {
        for (const xmlNode* child = node->children; child; child = child->next) this->node(child, depth);
    }
    void text(const xmlNode* node) {
        if (node->content)
            out_ += runs_.pass(QString::fromUtf8(reinterpret_cast<const char*>(node->content))).toHtmlEscaped();
    }
    void textOnly(const xmlNode* root);
    void element(const xmlNode* node, const QByteArray& tag, int depth);

    QString out_;
    PolicyRunBreaker runs_;
    int tables_ = 0;  // tables around the node being written, kept or not
    qsizetype elements_ = 0;
};

void PolicyHtmlWriter::node(const xmlNode* node, int depth) {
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
    const bool flattened = tableParts().contains(tag) && (isTable ? tables_ + 1 : tables_) > kPolicyHtmlMaxTableNesting;
    const QString name = flattened ? QStringLiteral("div") : QString::fromLatin1(tag);
    const bool block = !inlineElements().contains(tag);
    if (block) runs_.blockBoundary();
    ++elements_;
    out_ += u'<' + name + (flattened ? QString() : attributes(node, tag));
    if (tag == "br" || tag == "hr") {
        out_ += u'>';
        return;
    }
    out_ += u'>';
    if (isTable) ++tables_;
    children(node, depth + 1);
    if (isTable) --tables_;
    out_ += QStringLiteral("</") + name + u'>';
    if (block) runs_.blockBoundary();
}

// The text inside an element, without recursion however deep it nests; what runs or describes
// the page still goes with its content.
void PolicyHtmlWriter::textOnly(const xmlNode* root) {
    const xmlNode* node = root->children;
    while (node) {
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

// The sanitized text and how many elements it holds.
struct PolicyWritten {
    QString html;
    qsizetype elements = 0;
};

PolicyWritten written(const QString& html) {
    const QByteArray utf8 = html.toUtf8();
    if (utf8.isEmpty()) return {};
    // Without the huge-document option the parser stops at a nesting depth of 256 and hands back
    // the part before it; with it the whole text arrives and the walk bounds the depth itself.
    htmlDocPtr doc = htmlReadMemory(
        utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
        HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | XML_PARSE_HUGE);
    if (!doc) return {PolicyRunBreaker().pass(html).toHtmlEscaped()};
    PolicyHtmlWriter writer(html.size());
    for (const xmlNode* node = doc->children; node; node = node->next) writer.node(node, 0);
    xmlFreeDoc(doc);
    return {writer.take(), writer.elements()};
}

}  // namespace

QString PolicyHtml::sanitized(const QString& html) { return written(html).html; }

PolicyHtml::Prepared PolicyHtml::prepared(const QString& html) {
    std::optional<QString> refusal = PolicyLayoutBound::lengthRefusal(html.size());
    PolicyWritten sanitized;
    if (!refusal) {
        sanitized = written(html);
        refusal = PolicyLayoutBound::refusal(sanitized.html, sanitized.elements);
    }
    if (refusal) return {QString(), *refusal};
    return {sanitized.html, QString()};
}

QFuture<PolicyHtml::Prepared> PolicyHtml::preparedAsync(QString html) {
    // The parser's global tables are set up once here, before any worker uses them.
    static const bool parserReady = (xmlInitParser(), true);
    Q_UNUSED(parserReady);
    auto promise = std::make_shared<QPromise<Prepared>>();
    promise->start();
    QFuture<Prepared> future = promise->future();
    QThread* worker = QThread::create([promise, html = std::move(html)] {
        promise->addResult(prepared(html));
        promise->finish();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}

}  // namespace app
