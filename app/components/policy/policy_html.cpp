#include "policy_html.h"

#include <QRegularExpression>

namespace app {

namespace {

QRegularExpression pattern(const QString& text) {
    return QRegularExpression(
        text, QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

QString PolicyHtml::sanitized(const QString& html) {
    // Elements whose content goes with them.
    static const QRegularExpression withContent =
        pattern(QStringLiteral(R"(<(script|iframe|frameset|object|embed|applet|noscript|svg|math)\b.*?</\1\s*>)"));
    // Elements that only load, and the opening or closing tags of the above left unpaired.
    static const QRegularExpression loaders = pattern(QStringLiteral(
        R"(</?(script|iframe|frame|frameset|object|embed|applet|noscript|svg|math|img|image|link|base|meta|input|audio|video|source|track|picture)\b[^>]*>)"));
    // Attributes that load or run: src, background, srcset, poster, data, on*, and style with url().
    static const QRegularExpression attributes = pattern(QStringLiteral(
        R"(\s(src|srcset|background|poster|data|dynsrc|lowsrc|on[a-z]+)\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))"));
    static const QRegularExpression cssLoads = pattern(QStringLiteral(R"((url\s*\(|@import|expression\s*\())"));

    QString out = html;
    out.remove(withContent);
    out.remove(loaders);
    out.remove(attributes);
    out.replace(cssLoads, QStringLiteral("blocked("));
    return out;
}

}  // namespace app
