/*
 * Formats the project list's row texts, its delete-dialog titles and its export menu entries.
 * Sizes and speeds pick a unit at 1024 and 1048576. nameStyled escapes the name for Qt styled text
 * and wraps each keyword match in a font tag. exportLabels is built from exportKinds, so the
 * labels always follow the kinds' menu order.
 */
#include "file_texts.h"

namespace app {

QString FileTexts::sizeText(int64_t bytes) {
    // Zero is the only case printed with two decimals. Negative counts fall through to the bytes
    // branch.
    if (bytes == 0) return QStringLiteral("0.00B");
    // 5000000 bytes gives 5000000 / 1048576 = 4.77, shown as "4.8MB".
    if (bytes >= 1048576) return QString::number(double(bytes) / 1048576.0, 'f', 1) + "MB";
    if (bytes < 1024) return QString::number(double(bytes), 'f', 1) + "B";
    return QString::number(double(bytes) / 1024.0, 'f', 1) + "KB";
}

QString FileTexts::speedText(int64_t bps) {
    if (bps >= 1048576) return QString::number(double(bps) / 1048576.0, 'f', 1) + " MB/S";
    // Below 1024 the speed is printed as an integer, with no decimal.
    if (bps < 1024) return QString::number(bps) + " B/S";
    return QString::number(double(bps) / 1024.0, 'f', 1) + " KB/S";
}

namespace {

// Escaped for styled text; runs of blanks kept as typed.
QString escapedText(const QString& text) { return text.toHtmlEscaped().replace(' ', QStringLiteral("&nbsp;")); }

}  // namespace

// For name "AbcAB" and keyword "ab", lowerName "abcab" matches at 0 and 3. The output is a
// font-tagged "Ab", then "c", then a font-tagged "AB", and an empty tail.
QString FileTexts::nameStyled(const QString& name, const QString& keyword, const QColor& match) {
    if (keyword.isEmpty()) return escapedText(name);
    const QString lowerName = name.toLower();
    const QString lowerKey = keyword.toLower();
    // Lower-casing keeps the length of almost every text; where it does not, mark nothing rather
    // than the wrong characters.
    if (lowerName.size() != name.size() || lowerKey.isEmpty()) return escapedText(name);
    // HexRgb drops the alpha, so the tag always carries an opaque #rrggbb.
    const QString open = QStringLiteral("<font color=\"%1\">").arg(match.name(QColor::HexRgb));
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lowerName.indexOf(lowerKey, from);
        if (at < 0) break;
        // Slices are cut from the original name, so the marked text keeps its own case. The
        // indices line up only because the lengths were checked equal above.
        out += escapedText(name.mid(from, at - from)) + open + escapedText(name.mid(at, lowerKey.size())) + "</font>";
        // Searching again after the match means overlaps are skipped: "aaa" with keyword "aa"
        // marks only the first two characters.
        from = at + lowerKey.size();
    }
    return out + escapedText(name.mid(from));
}

QString FileTexts::deleteTitle(int count, const QString& name) {
    if (count == 1) return QStringLiteral("是否删除：“") + name + QStringLiteral("”？");
    return QStringLiteral("是否删除：") + QString::number(count) + QStringLiteral("个所选文件？");
}

QString FileTexts::transferringDeleteTitle(int count, const QString& name) {
    if (count == 1) return QStringLiteral("是否删除: “") + name + QStringLiteral("”？");
    return QStringLiteral("是否删除: “") + QString::number(count) + QStringLiteral("个所选文件”？");
}

// Any kind other than the two named ones gets the document label.
QString FileTexts::exportLabel(const QString& kind) {
    if (kind == QStringLiteral("download_all")) return exportAll();
    if (kind == QStringLiteral("download_audio")) return exportAudio();
    return exportDoc();
}

QStringList FileTexts::exportKinds(bool audioOnly) {
    if (audioOnly) return {QStringLiteral("download_audio")};
    return {QStringLiteral("download_all"), QStringLiteral("download_audio"), QStringLiteral("download_doc")};
}

QStringList FileTexts::exportLabels(bool audioOnly) {
    QStringList labels;
    for (const QString& kind : exportKinds(audioOnly)) labels << exportLabel(kind);
    return labels;
}

}  // namespace app
