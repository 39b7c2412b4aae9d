#include "log_mask.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "depth_limited_json.h"

namespace account {
namespace {
// Keys whose values never reach a log, whatever their letter case: these names, and every name
// that holds one of kSecretWords ("accessToken", "refresh_token", "AccessKeySecret" ...).
const QSet<QString>& secretKeys() {
    static const QSet<QString> keys = {
        "mcode",         "session",       "sign",       "accesskeyid",   "signature",     "x-session",
        "new-signature", "authorization", "encryptpwd", "encryptnewpwd", "code_verifier",
    };
    return keys;
}
const char* const kSecretWords[] = {"token", "password", "secret"};

QString exactKeyAlternatives() {
    QStringList escaped;
    for (const QString& key : secretKeys()) escaped << QRegularExpression::escape(key);
    return escaped.join('|');
}

QString wordAlternatives() {
    QStringList words;
    for (const char* word : kSecretWords) words << QString::fromLatin1(word);
    return words.join('|');
}

// A text value that holds JSON itself ("{\"token\": ...}"): parsed and masked as JSON, then
// written back as text; any other text masked as free text is.
std::string maskedString(const std::string& value) {
    const size_t first = value.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && (value[first] == '{' || value[first] == '[')) {
        const nlohmann::ordered_json inner = DepthLimitedJson::parse(value.data(), value.data() + value.size());
        if (inner.is_structured())
            return LogMask::maskJson(inner).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    return LogMask::maskText(QString::fromStdString(value)).toStdString();
}

// A JSON string's escapes read once: "\u0065" is "e", "\\" one backslash, "\"" a quote.
QString unescapedOnce(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const QChar c = text[++i];
        bool hex = false;
        if (c == 'u' && i + 4 < text.size()) {
            const ushort code = text.mid(i + 1, 4).toUShort(&hex, 16);
            if (hex) {
                out += QChar(code);
                i += 4;
            }
        }
        if (hex) continue;
        switch (c.unicode()) {
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += c;  // a quote, a backslash, a slash, or what no escape is
        }
    }
    return out;
}

// A key as JSON text spells it, at whatever depth of escaping it was written: its escapes read
// until none is left.
QString keyName(QString raw) {
    for (int round = 0; round < 16 && raw.contains('\\'); ++round) {
        const QString next = unescapedOnce(raw);
        if (next == raw) break;
        raw = next;
    }
    return raw;
}

// Masks the value of every "key": value pair in `text` whose key is secret. A quote belongs to the
// level of escaping its backslashes tell (none in JSON, one in JSON held in a JSON text value, three
// a level deeper), and a key's string ends at the next quote of its own level. The value is masked
// whatever it is: a string to its closing quote, an array or object to its matching bracket, a
// number or word to its end, and to the end of the text where the text ends first.
QString maskJsonPairs(const QString& text) {
    const qsizetype n = text.size();
    QList<qsizetype> quotes;                   // every quote, in order
    QHash<qsizetype, QList<qsizetype>> level;  // backslashes before a quote -> its quotes, in order
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != '"') continue;
        qsizetype b = 0;
        while (b < i && text[i - b - 1] == '\\') ++b;
        quotes << i;
        level[b] << i;
    }
    if (quotes.isEmpty()) return text;
    auto levelOf = [&](qsizetype quote) {
        qsizetype b = 0;
        while (b < quote && text[quote - b - 1] == '\\') ++b;
        return b;
    };
    // The next quote of `l` backslashes after `at`; -1 when there is none.
    auto nextOfLevel = [&](qsizetype at, qsizetype l) -> qsizetype {
        const QList<qsizetype>& same = level[l];
        auto it = std::upper_bound(same.begin(), same.end(), at);
        return it == same.end() ? -1 : *it;
    };
    auto skipBlanks = [&](qsizetype at) {
        while (at < n && text[at].isSpace()) ++at;
        return at;
    };
    // Where the value that begins at `at`, in a pair of escaping level `l`, ends.
    auto valueEnd = [&](qsizetype at, qsizetype l) -> qsizetype {
        qsizetype b = 0;
        while (at + b < n && text[at + b] == '\\') ++b;
        if (at + b < n && text[at + b] == '"') {
            const qsizetype close = nextOfLevel(at + b, b);
            return close < 0 ? n : close + 1;
        }
        if (text[at] == '[' || text[at] == '{') {
            qsizetype depth = 0;
            for (qsizetype i = at; i < n; ++i) {
                const QChar c = text[i];
                if (c == '"' && levelOf(i) == l) {  // a string of the value: its brackets are text
                    i = nextOfLevel(i, l);
                    if (i < 0) return n;
                } else if (c == '[' || c == '{') {
                    ++depth;
                } else if ((c == ']' || c == '}') && --depth == 0) {
                    return i + 1;
                }
            }
            return n;
        }
        qsizetype end = at;
        while (end < n && !text[end].isSpace() && !QStringLiteral(",}]\"\\").contains(text[end])) ++end;
        return end;
    };
    QString out;
    qsizetype copied = 0;
    for (qsizetype k = 0; k < quotes.size(); ++k) {
        const qsizetype open = quotes[k];
        if (open < copied) continue;  // inside a value already masked
        const qsizetype l = levelOf(open);
        const qsizetype close = nextOfLevel(open, l);
        if (close < 0) continue;
        const qsizetype colon = skipBlanks(close + 1);
        if (colon >= n || text[colon] != ':') continue;
        if (!LogMask::isSecretKey(keyName(text.mid(open + 1, close - l - open - 1)))) continue;
        const qsizetype value = skipBlanks(colon + 1);
        if (value >= n) continue;
        const QString quote = QString(l, '\\') + '"';
        out += text.mid(copied, value - copied) + quote + LogMask::kMask + quote;
        copied = valueEnd(value, l);
    }
    return copied == 0 ? text : out + text.mid(copied);
}
}  // namespace

bool LogMask::isSecretKey(const QString& key) {
    const QString lower = key.toLower();
    if (secretKeys().contains(lower)) return true;
    for (const char* word : kSecretWords)
        if (lower.contains(QLatin1String(word))) return true;
    return false;
}

QString LogMask::maskValue(const QString&) { return QString::fromLatin1(kMask); }

nlohmann::ordered_json LogMask::maskJson(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (const auto& [key, item] : value.items()) {
            if (isSecretKey(QString::fromStdString(key)) && !item.is_null())
                out[key] = kMask;
            else
                out[key] = maskJson(item);
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& item : value) out.push_back(maskJson(item));
        return out;
    }
    if (value.is_string()) return maskedString(value.get_ref<const std::string&>());
    return value;
}

QString LogMask::maskText(const QString& text) {
    static const QString exact = exactKeyAlternatives();
    static const QString words = wordAlternatives();
    // A key as a query, form or header names it.
    static const QString bareKey = "(?:" + exact + "|[\\w.-]*(?:" + words + ")[\\w.-]*)";
    // key=value in a query or form; key: value in a header line; "key": value in JSON text, at any
    // level of escaping and whatever the value (maskJsonPairs).
    static const QRegularExpression query("(?i)(\\b" + bareKey + "=)[^&\\s\"']*");
    static const QRegularExpression header("(?i)\\b(" + bareKey + "(?:\\s*:\\s*|\\s+=\\s+))[^\\r\\n]+");
    QString out = maskJsonPairs(text);
    out.replace(header, QStringLiteral("\\1") + kMask);
    out.replace(query, QStringLiteral("\\1") + kMask);
    return out;
}

QString LogMask::maskReplyText(const QString& text) { return QString::fromStdString(maskedString(text.toStdString())); }

}  // namespace account
