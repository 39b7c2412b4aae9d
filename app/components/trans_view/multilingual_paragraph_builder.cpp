/*
 * Groups transcript segments into paragraphs, starting at a given segment and piece. Line breaks
 * inside a segment's text always split paragraphs. Otherwise a paragraph closes after a final
 * segment once it holds at least two items and `kMinLength` units and its text ends a sentence. It
 * must also either reach `kLongLength` or be followed by a segment whose text opens a topic.
 * Sentence ends and topic words come from lookups keyed by the last language seen; an absent or
 * unlisted code falls back to a default set and the English list.
 */
#include "multilingual_paragraph_builder.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace app {
namespace {

// Exact, case-sensitive comparison with each listed code; an absent code matches none.
bool in(const std::optional<QString>& code, std::initializer_list<const char*> codes) {
    if (!code) return false;
    for (const char* c : codes)
        if (*code == QLatin1String(c)) return true;
    return false;
}

const char* const kChinese[] = {"zh", "zh_cn", "zh_tw", "cn_simplified", "cn_traditional"};
// Five spellings of Chinese share one set of sentence ends and one word list.
bool isChinese(const std::optional<QString>& c) {
    return in(c, {kChinese[0], kChinese[1], kChinese[2], kChinese[3], kChinese[4]});
}

// The first matching language wins; any other code, or none, gets the last, default set.
QString sentenceEnds(const std::optional<QString>& language) {
    if (isChinese(language)) return QStringLiteral("。！？；…⋯");
    if (in(language, {"ja", "jp"})) return QStringLiteral("。！？；…⋯｡!?");
    if (in(language, {"ko", "kr"})) return QStringLiteral("。.!?！？…⋯");
    if (in(language, {"ar", "arabic"})) return QStringLiteral("؟؛۔٪!?.…⋯");
    if (in(language, {"cn_uyghur", "ug"})) return QStringLiteral("؟؛۔.!?…⋯");
    if (in(language, {"bo", "tibetan"})) return QStringLiteral("།༎༏༐༑༔.!?…⋯");
    if (in(language, {"vi", "vietnamese"})) return QStringLiteral(".!?…⋯。！？");
    if (in(language, {"ru", "russian"})) return QStringLiteral(".!?…⋯;");
    return QStringLiteral(".!?;…⋯");
}

// The lists are built once, on the first call. A word matches as a prefix of the trimmed text,
// with case, whatever follows it.
const QStringList& topicWords(const std::optional<QString>& language) {
    static const QStringList chinese = {"首先",   "其次",   "然后", "接着", "最后", "另外",   "此外",   "同时",
                                        "但是",   "然而",   "因此", "所以", "总之", "综上",   "第一",   "第二",
                                        "第三",   "第四",   "第五", "一、", "二、", "三、",   "四、",   "五、",
                                        "六、",   "七、",   "八、", "九、", "十、", "（一）", "（二）", "（三）",
                                        "（四）", "（五）", "1、",  "2、",  "3、",  "4、",    "5、"};
    static const QStringList japanese = {"まず",     "つぎに", "それから",   "そして", "しかし", "でも",
                                         "また",     "さらに", "したがって", "ゆえに", "よって", "つまり",
                                         "すなわち", "ただし", "なお",       "第一",   "第二",   "第三",
                                         "第四",     "第五",   "一つ目",     "二つ目", "三つ目"};
    static const QStringList korean = {"먼저", "다음",   "그리고", "그러나",  "하지만",  "또한",
                                       "또",   "더욱이", "따라서", "그래서",  "결국",    "마지막으로",
                                       "첫째", "둘째",   "셋째",   "첫 번째", "두 번째", "세 번째"};
    static const QStringList arabic = {"أولاً", "ثانياً", "ثالثاً", "أخيراً",    "وأيضاً", "كذلك",  "لكن",
                                       "ولكن", "إذن",   "لذلك",  "وبالتالي", "أيضاً",  "إضافة", "علاوة"};
    static const QStringList russian = {"Во-первых",  "Во-вторых",     "В-третьих", "Наконец",
                                        "Кроме того", "Также",         "Однако",    "Но",
                                        "Поэтому",    "Таким образом", "Итак",      "Тем не менее"};
    static const QStringList french = {"Premièrement", "Deuxièmement", "Troisièmement",  "Enfin",
                                       "De plus",      "Aussi",        "Cependant",      "Mais",
                                       "Donc",         "Ainsi",        "Par conséquent", "Néanmoins"};
    static const QStringList german = {"Erstens", "Zweitens", "Drittens", "Schließlich", "Außerdem", "Auch",
                                       "Jedoch",  "Aber",     "Deshalb",  "Daher",       "Folglich", "Dennoch"};
    static const QStringList spanish = {"Primero",      "Segundo", "Tercero",          "Finalmente",
                                        "Además",       "También", "Sin embargo",      "Pero",
                                        "Por lo tanto", "Así",     "Por consiguiente", "No obstante"};
    static const QStringList italian = {"Primo",    "Secondo", "Terzo",  "Infine", "Inoltre", "Anche",
                                        "Tuttavia", "Ma",      "Quindi", "Così",   "Perciò",  "Nondimeno"};
    static const QStringList vietnamese = {"Thứ nhất",  "Thứ hai", "Thứ ba", "Cuối cùng", "Ngoài ra", "Cũng",
                                           "Tuy nhiên", "Nhưng",   "Do đó",  "Vì vậy",    "Như vậy",  "Tuy vậy"};
    static const QStringList english = {
        "First",        "Second",       "Third",     "Finally",           "Moreover",    "Also",
        "Furthermore",  "However",      "But",       "Therefore",         "Thus",        "Consequently",
        "Nevertheless", "Additionally", "Meanwhile", "On the other hand", "In contrast", "Similarly"};
    // Codes not listed, and an absent language, fall to the English list.
    if (isChinese(language)) return chinese;
    if (in(language, {"ja", "jp"})) return japanese;
    if (in(language, {"ko", "kr"})) return korean;
    if (in(language, {"ar", "arabic"})) return arabic;
    if (in(language, {"ru", "russian"})) return russian;
    if (in(language, {"fr", "french"})) return french;
    if (in(language, {"de", "german"})) return german;
    if (in(language, {"es", "spanish"})) return spanish;
    if (in(language, {"it", "italian"})) return italian;
    if (in(language, {"vi", "vietnamese"})) return vietnamese;
    return english;
}

}  // namespace

bool MultilingualParagraphBuilder::endsSentence(const QString& text, const std::optional<QString>& language) {
    // Trailing blanks are ignored, so "Hello. " ends a sentence; a blank or empty text never does.
    const QString trimmed = text.trimmed();
    return !trimmed.isEmpty() && sentenceEnds(language).contains(trimmed.back());
}

bool MultilingualParagraphBuilder::startsTopic(const QString& text, const std::optional<QString>& language) {
    // ASCII digits only: other scripts' digits are not heading numbers here.
    static const QRegularExpression numbered(QStringLiteral("^[0-9]+[.、)\\]]"));
    // Any run of the letters i, v, x, l, c, d, m in either case counts, so "I." and "mid." both
    // match.
    static const QRegularExpression roman(QStringLiteral("^[ivxlcdm]+[.)\\]]"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    if (numbered.match(trimmed).hasMatch() || roman.match(trimmed).hasMatch()) return true;
    for (const QString& word : topicWords(language))
        if (trimmed.startsWith(word)) return true;
    return false;
}

QList<Paragraph> MultilingualParagraphBuilder::buildFrom(const QList<Segment>& segments, ParagraphStart start) const {
    QList<Paragraph> out;
    // The open paragraph begins where the caller asks and collects items until it closes.
    Paragraph open{start, {}};
    // `count` sums the lengths of the items since the paragraph opened. `language` is the last
    // non-empty language among them.
    qsizetype count = 0;
    std::optional<QString> language;
    for (int i = start.segment; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        const QString text = segment.insert.value_or(QString());
        const OptionalText itemLanguage = segment.attributes.shorthandLanguage();
        // Each line break closes the open paragraph. "a\nb" adds "a", closes it, opens at piece 1
        // and adds "b". Empty pieces add nothing, so "a\n\nb" leaves an empty paragraph between,
        // which is not emitted.
        if (text.contains(QLatin1Char('\n'))) {
            const QStringList pieces = text.split(QLatin1Char('\n'));
            // Only the first segment resumes at `start.piece`; later ones start at their first
            // piece.
            for (int p = i == start.segment ? start.piece : 0; p < pieces.size(); ++p) {
                if (!pieces[p].isEmpty()) open.items.append({i, pieces[p], itemLanguage});
                if (p + 1 < pieces.size()) {
                    if (!open.items.isEmpty()) out.append(open);
                    open = Paragraph{{i, p + 1}, {}};
                }
            }
            // The count and language restart here even though the last piece stays open, so that
            // piece's length is not counted toward closing.
            count = 0;
            language.reset();
            continue;
        }
        // An item with no or an empty language keeps the language seen before it.
        if (itemLanguage && !itemLanguage->isEmpty()) language = itemLanguage;
        open.items.append({i, text, itemLanguage});
        count += text.size();  // UTF-16 units
        // Only the current segment must be final. With 45 units ending in a sentence end, the
        // paragraph closes only if the next segment opens a topic. At 200 units it closes without
        // looking at it. On the last segment only the length can close it.
        const bool closes =
            segment.attributes.isFinal && open.items.size() >= 2 && count >= kMinLength &&
            endsSentence(text, language) &&
            (count >= kLongLength ||
             (i + 1 < segments.size() && startsTopic(segments[i + 1].insert.value_or(QString()), language)));
        if (closes) {
            out.append(open);
            // The next paragraph opens at the following segment's first piece, so a rebuild can
            // resume there.
            open = Paragraph{{i + 1, 0}, {}};
            count = 0;
            language.reset();
        }
    }
    // The trailing paragraph is returned even though it has not closed.
    if (!open.items.isEmpty()) out.append(open);
    return out;
}

}  // namespace app
