#pragma once
// A transcript or translation document: a list of text pieces, each with its attribute set
// (timing, language, speaker, final flag and carried-through formatting).
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace app {

// A document or segment that does not have the expected shape.
class TranscriptFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every field but the final flag is optional. Build with designated initialisers:
// Attribute{.isFinal = true, .shorthandStart = 0, .color = "#00040A"}.
struct Attribute {
    bool isFinal = false;                      // "is-final"
    std::optional<int64_t> shorthandStart;     // "shorthand-start", milliseconds
    std::optional<int64_t> shorthandEnd;       // "shorthand-end", milliseconds
    std::optional<QString> shorthandLanguage;  // "shorthand-language"
    std::optional<QString> shorthandRoleId;    // "shorthand-roleId"
    std::optional<QString> shorthandRole;      // "shorthand-role"
    std::optional<QString> shorthandType;      // "shorthand-type"
    std::optional<QString> custom;             // "shorthand-custom"
    std::optional<QString> flag;               // "shorthand-flag"
    std::optional<int64_t> header;
    std::optional<bool> bold;
    std::optional<QString> link;
    std::optional<QString> size;
    std::optional<QString> list;
    std::optional<QString> color;  // "#RRGGBB"
    std::optional<QString> background;
    std::optional<QString> script;
    std::optional<int64_t> indent;
    std::optional<QString> direction;  // "rtl" for right-to-left text
    std::optional<QString> codeBlock;  // "code-block"
    std::optional<QString> font;
    std::optional<QString> code;
    std::optional<bool> italic;
    std::optional<QString> align;
    std::optional<bool> strike;
    std::optional<bool> blockquote;
    std::optional<bool> ocrBlock;  // "ocr-block"
    std::optional<bool> disable;
    std::optional<bool> underline;
    std::optional<QString> range;
    std::optional<QString> action;

    // The set keys in their fixed order, "is-final" last.
    nlohmann::ordered_json toJson() const;
    // Throws TranscriptFormatError for a missing "is-final" or a value of the wrong type;
    // numbers keep their integer part and must fit in 64 bits. Unknown keys are ignored.
    static Attribute fromJson(const nlohmann::ordered_json& json);

    bool operator==(const Attribute&) const = default;
};

struct Segment {
    std::optional<QString> insert;  // the text; a line feed ends a paragraph
    Attribute attributes;

    nlohmann::ordered_json toJson() const;
    static Segment fromJson(const nlohmann::ordered_json& json);

    // The document file: a compact UTF-8 JSON array of the segments' maps.
    static QByteArray encodeDocument(const QList<Segment>& segments);
    // Throws TranscriptFormatError unless the text is an array of readable segments. A document
    // of the usual shape is read by a fast parser; anything unusual (and every error) goes through
    // the streaming reader, so both give the same segments and the same errors.
    static QList<Segment> decodeDocument(const QByteArray& utf8);
    // The streaming reader alone (the reference the fast path is checked against).
    static QList<Segment> decodeDocumentStreaming(const QByteArray& utf8);

    bool operator==(const Segment&) const = default;
};

}  // namespace app
