#pragma once
// Agreement texts as services really deliver them, at the sizes long privacy policies reach: plain
// Chinese, English or Thai clauses, tables, word processors' HTML exports and paragraphs with links.
// Shared by the viewer's tests and its benchmark.
#include <QString>

namespace agreement_testing {

// `length` characters of Chinese clauses (a full stop every thirteenth), varied by `seed`.
inline QString chineseClause(int length, int seed) {
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += i % 13 == 12 ? QStringLiteral("，") : QString(QChar(0x4E00 + (seed * 37 + i * 11) % 2000));
    return text;
}

// Numbered paragraphs of Chinese with a heading every twenty, at least `characters` long.
inline QString chineseAgreement(int characters) {
    QString html;
    for (int i = 0; html.size() < characters; ++i) {
        if (i % 20 == 0) html += QStringLiteral("<h2>第%1条</h2>").arg(i / 20 + 1);
        html += QStringLiteral("<p>") + chineseClause(180, i) + QStringLiteral("。</p>");
    }
    return html;
}

// `count` paragraphs of ordinary English, each about 180 characters.
inline QString englishAgreement(int count) {
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral(
                    "<p>%1. We collect the information you give us when you create an account, use the "
                    "recorder or contact us, and we keep it only as long as this policy allows.</p>")
                    .arg(i + 1);
    return html;
}

// Thai paragraphs, at least `characters` long.
inline QString thaiAgreement(int characters) {
    const QString words = QString::fromUtf8("ข้อตกลงการใช้บริการนี้มีผลบังคับใช้ ").repeated(10);
    QString html;
    while (html.size() < characters) html += QStringLiteral("<p>") + words + QStringLiteral("</p>");
    return html;
}

// `tables` tables of `rows` rows of three cells, each after a paragraph naming it.
inline QString tablesOfRows(int tables, int rows) {
    QString html;
    for (int t = 0; t < tables; ++t) {
        html += QStringLiteral("<p>表%1 第三方SDK</p><table border=\"1\" cellspacing=\"0\">").arg(t + 1);
        for (int r = 0; r < rows; ++r)
            html +=
                QStringLiteral(
                    "<tr><td>SDK名称%1</td><td>使用目的：提供推送服务</td><td>https://example.com/privacy</td></tr>")
                    .arg(r + 1);
        html += QStringLiteral("</table>");
    }
    return html;
}

// A word processor's HTML export of at least `bytes` bytes of UTF-8: a 40 KB style block, and a
// class and a long inline style on every paragraph and span.
inline QString wordProcessorExport(int bytes) {
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><style>") +
                   QStringLiteral("p.MsoNormal, li.MsoNormal {margin:0cm; font-size:10.5pt; font-family:DengXian;}\n")
                       .repeated(480) +
                   QStringLiteral("</style></head><body lang=\"ZH-CN\"><div class=\"WordSection1\">");
    const QString paragraph = QStringLiteral(
        "<p class=\"MsoNormal\" style=\"margin:0cm;margin-bottom:.0001pt;text-align:justify;"
        "text-justify:inter-ideograph;line-height:150%;mso-pagination:widow-orphan;font-size:10.5pt;"
        "font-family:'Microsoft YaHei',sans-serif;mso-bidi-font-family:Arial;color:#333333;mso-font-kerning:0pt\">");
    const QString span = QStringLiteral(
        "<span lang=\"EN-US\" style=\"font-size:10.5pt;line-height:150%;font-family:'Microsoft YaHei',sans-serif;"
        "mso-bidi-font-family:Arial;color:#333333;mso-font-kerning:0pt\">");
    qsizetype size = html.toUtf8().size();
    for (int i = 0; size < bytes; ++i) {
        QString clause = paragraph;
        for (int k = 0; k < 4; ++k) clause += span + chineseClause(30, i * 4 + k) + QStringLiteral("</span>");
        clause += QStringLiteral("</p>\n");
        size += clause.toUtf8().size();
        html += clause;
    }
    return html + QStringLiteral("</div></body></html>");
}

// `count` paragraphs, each with a bold number and a link.
inline QString linkedParagraphs(int count) {
    QString html;
    for (int i = 0; i < count; ++i)
        html += QStringLiteral("<p><b>%1.</b> 详情请见 <a href=\"https://example.com/terms/%1\">第%1条说明</a>，")
                    .arg(i + 1) +
                chineseClause(160, i) + QStringLiteral("</p>");
    return html;
}

}  // namespace agreement_testing
