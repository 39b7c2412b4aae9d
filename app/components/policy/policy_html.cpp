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
    static const QSet<QByteArray> kept = {"align",  "valign",      "colspan",     "rowspan", "width",
                                          "border", "cellpadding", "cellspacing", "color",   "size",
                                          "face",   "dir",         "start",       "type",    "title"};
    return kept;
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

QString escaped(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)).toHtmlEscaped(); }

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

QString cleanStyle(const QString& style) {
    QStringList kept;
    for (const QString& declaration : style.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon <= 0) continue;
        const QString property = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        if (keptStyleProperties().contains(property) && isPlainStyleValue(value))
            kept << property + QStringLiteral(": ") + value;
    }
    return kept.join(QStringLiteral("; "));
}

bool isWebLink(const QString& href) {
    const QUrl url(href.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString attributes(const xmlNode* element, const QByteArray& tag) {
    QString out;
    for (const xmlAttr* attr = element->properties; attr; attr = attr->next) {
        const QByteArray name = QByteArray(reinterpret_cast<const char*>(attr->name)).toLower();
        xmlChar* raw = xmlNodeListGetString(element->doc, attr->children, 1);
        QString value = raw ? QString::fromUtf8(reinterpret_cast<const char*>(raw)) : QString();
        xmlFree(raw);
        if (name == "href") {
            if (tag != "a" || !isWebLink(value)) continue;
            value = QUrl(value.trimmed()).toString(QUrl::FullyEncoded);
        } else if (name == "style") {
            value = cleanStyle(value);
            if (value.isEmpty()) continue;
        } else if (!keptAttributes().contains(name)) {
            continue;
        }
        out += u' ' + QString::fromLatin1(name) + QStringLiteral("=\"") + value.toHtmlEscaped() + u'"';
    }
    return out;
}

void emitChildren(const xmlNode* node, QString& out, int depth);

void emitNode(const xmlNode* node, QString& out, int depth) {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        if (node->content) out += escaped(node->content);
        return;
    case XML_ELEMENT_NODE: {
        const QByteArray tag = QByteArray(reinterpret_cast<const char*>(node->name)).toLower();
        if (droppedWithContent().contains(tag)) return;
        // Anything deeper than any agreement needs is flattened to its text.
        if (!keptElements().contains(tag) || depth > 256) {
            emitChildren(node, out, depth);
            return;
        }
        out += u'<' + QString::fromLatin1(tag) + attributes(node, tag);
        if (tag == "br" || tag == "hr") {
            out += QStringLiteral(">");
            return;
        }
        out += u'>';
        emitChildren(node, out, depth + 1);
        out += QStringLiteral("</") + QString::fromLatin1(tag) + u'>';
        return;
    }
    default:
        // Comments, processing instructions, entities that were not expanded: nothing is shown.
        return;
    }
}

void emitChildren(const xmlNode* node, QString& out, int depth) {
    for (const xmlNode* child = node->children; child; child = child->next) emitNode(child, out, depth);
}

}  // namespace

QString PolicyHtml::sanitized(const QString& html) {
    const QByteArray utf8 = html.toUtf8();
    if (utf8.isEmpty()) return {};
    htmlDocPtr doc = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) return html.toHtmlEscaped();
    QString out;
    out.reserve(html.size());
    for (const xmlNode* node = doc->children; node; node = node->next) emitNode(node, out, 0);
    xmlFreeDoc(doc);
    return out;
}

QFuture<QString> PolicyHtml::sanitizedAsync(QString html) {
    // The parser's global tables are set up once here, before any worker uses them.
    static const bool parserReady = (xmlInitParser(), true);
    Q_UNUSED(parserReady);
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    QThread* worker = QThread::create([promise, html = std::move(html)] {
        promise->addResult(sanitized(html));
        promise->finish();
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return future;
}

}  // namespace app
