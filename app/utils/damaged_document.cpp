#include "damaged_document.h"

#include <QFile>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "pages/detail_transcribe/transcript_reader.h"

namespace app {
namespace {

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skipJsonBlanks(QByteArrayView bytes, qsizetype at) {
    while (at < bytes.size() && isJsonBlank(bytes[at])) ++at;
    return at;
}

// The quote that closes the JSON string opening at `at`; -1 when the bytes end first.
qsizetype closingQuote(QByteArrayView bytes, qsizetype at) {
    for (qsizetype i = at + 1; i < bytes.size(); ++i) {
        if (bytes[i] == '\\')
            ++i;
        else if (bytes[i] == '"')
            return i;
    }
    return -1;
}

// The brace that closes the object opening at `at`, strings skipped; -1 when the bytes end first.
qsizetype closingBrace(QByteArrayView bytes, qsizetype at) {
    qsizetype depth = 0;
    for (qsizetype i = at; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '"') {
            i = closingQuote(bytes, i);
            if (i < 0) return -1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// A JSON string's content as text. One the cut tore loses only its torn end: an escape or a
// character cut in the middle (a surrogate pair's escapes take up to 12 bytes).
QString jsonStringText(QByteArrayView content, bool whole) {
    const qsizetype mostDropped = whole ? 0 : std::min<qsizetype>(content.size(), 11);
    for (qsizetype dropped = 0; dropped <= mostDropped; ++dropped) {
        const QByteArray quoted = '"' + content.first(content.size() - dropped).toByteArray() + '"';
        const auto parsed = nlohmann::json::parse(quoted.begin(), quoted.end(), nullptr, false);
        if (parsed.is_string()) return QString::fromStdString(parsed.get_ref<const std::string&>());
    }
    return QString::fromUtf8(content);  // garbled: as near as it can be read
}

// Every segment text in the bytes: each string value of an "insert" key, the last one also when
// the bytes end inside it.
QStringList insertTexts(QByteArrayView bytes) {
    QStringList texts;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '"') continue;
        const qsizetype keyEnd = closingQuote(bytes, i);
        if (keyEnd < 0) break;
        const QByteArrayView key = bytes.sliced(i + 1, keyEnd - i - 1);
        i = keyEnd;
        if (key != QByteArrayView("insert") && !(key.contains('\\') && jsonStringText(key, true) == "insert")) continue;
        qsizetype at = skipJsonBlanks(bytes, keyEnd + 1);
        if (at >= bytes.size() || bytes[at] != ':') continue;
        at = skipJsonBlanks(bytes, at + 1);
        if (at >= bytes.size() || bytes[at] != '"') continue;
        const qsizetype valueEnd = closingQuote(bytes, at);
        const qsizetype end = valueEnd < 0 ? bytes.size() : valueEnd;
        texts << jsonStringText(bytes.sliced(at + 1, end - at - 1), valueEnd >= 0);
        if (valueEnd < 0) break;
        i = valueEnd;
    }
    return texts;
}

}  // namespace

DamagedDocument DamagedDocument::read(QByteArrayView bytes) {
    DamagedDocument document;
    document.texts = insertTexts(bytes);
    qsizetype at = skipJsonBlanks(bytes, 0);
    if (at < bytes.size() && bytes[at] != '[') return document;
    // "[", then whole segments separated by commas, then at most the beginning of one more.
    for (at = skipJsonBlanks(bytes, at + 1); at < bytes.size(); at = skipJsonBlanks(bytes, at + 1)) {
        if (bytes[at] != '{') return document;
        const qsizetype end = closingBrace(bytes, at);
        if (end < 0) break;  // the segment the cut tore
        try {
            const QList<Segment> one =
                Segment::decodeDocument('[' + bytes.sliced(at, end - at + 1).toByteArray() + ']');
            if (one.size() != 1) return document;
            document.segments << one.first();
        } catch (const std::exception&) {
            return document;
        }
        at = skipJsonBlanks(bytes, end + 1);
        if (at >= bytes.size()) break;
        if (bytes[at] != ',') return document;  // an end, or what no document holds: not a cut
    }
    document.onlyCutShort = true;
    return document;
}

DamagedDocument DamagedDocument::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.read(TranscriptReader::kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > TranscriptReader::kMaxBytes) return {};
    return read(bytes);
}

}  // namespace app
