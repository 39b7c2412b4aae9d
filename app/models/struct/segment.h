#pragma once
// A transcript or translation document: a list of text pieces, each with its attribute set
// (timing, language, speaker, final flag and carried-through formatting).
#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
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

// An optional text in one pointer: absent, or a shared text that is never changed in place.
// It reads and compares like std::optional<QString>, so an attribute set of thirty fields stays
// small (a long transcript holds tens of thousands of them) and copying one only counts a reference.
class OptionalText {
public:
    using value_type = QString;

    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(const QString& text) : d_(new Node{{}, text}) {}
    OptionalText(QString&& text) : d_(new Node{{}, std::move(text)}) {}
    OptionalText(const char* utf8) : OptionalText(QString::fromUtf8(utf8)) {}
    OptionalText(const std::optional<QString>& text) {
        if (text) d_ = new Node{{}, *text};
    }

    bool has_value() const { return bool(d_); }
    explicit operator bool() const { return bool(d_); }
    // Like std::optional, only for a text that is there.
    const QString& operator*() const { return d_->text; }
    const QString* operator->() const { return &d_->text; }
    const QString& value() const {
        if (!d_) throw std::bad_optional_access();
        return d_->text;
    }
    QString value_or(const QString& fallback) const { return d_ ? d_->text : fallback; }
    void reset() { d_.reset(); }
    operator std::optional<QString>() const { return d_ ? std::optional<QString>(d_->text) : std::nullopt; }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.d_ == b.d_ || (a.d_ && b.d_ && a.d_->text == b.d_->text);
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a.d_; }
    friend bool operator==(const OptionalText& a, const QString& b) { return a.d_ && a.d_->text == b; }
    friend bool operator==(const OptionalText& a, const char* b) { return a.d_ && a.d_->text == QString::fromUtf8(b); }
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b) { return b ? a == *b : !a.d_; }

private:
    struct Node : QSharedData {
        QString text;
    };
    QExplicitlySharedDataPointer<Node> d_;
};

// Every field but the final flag is optional. Build with designated initialisers:
// Attribute{.isFinal = true, .shorthandStart = 0, .color = "#00040A"}.
struct Attribute {
    bool isFinal = false;                   // "is-final"
    std::optional<int64_t> shorthandStart;  // "shorthand-start", milliseconds
    std::optional<int64_t> shorthandEnd;    // "shorthand-end", milliseconds
    OptionalText shorthandLanguage;         // "shorthand-language"
    OptionalText shorthandRoleId;           // "shorthand-roleId"
    OptionalText shorthandRole;             // "shorthand-role"
    OptionalText shorthandType;             // "shorthand-type"
    OptionalText custom;                    // "shorthand-custom"
    OptionalText flag;                      // "shorthand-flag"
    std::optional<int64_t> header;
    std::optional<bool> bold;
    OptionalText link;
    OptionalText size;
    OptionalText list;
    OptionalText color;  // "#RRGGBB"
    OptionalText background;
    OptionalText script;
    std::optional<int64_t> indent;
    OptionalText direction;  // "rtl" for right-to-left text
    OptionalText codeBlock;  // "code-block"
    OptionalText font;
    OptionalText code;
    std::optional<bool> italic;
    OptionalText align;
    std::optional<bool> strike;
    std::optional<bool> blockquote;
    std::optional<bool> ocrBlock;  // "ocr-block"
    std::optional<bool> disable;
    std::optional<bool> underline;
    OptionalText range;
    OptionalText action;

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

// Neither holds a pointer into itself (QString, std::optional and a shared-data pointer move as
// plain memory), so a growing list of a long transcript moves them with memmove.
Q_DECLARE_TYPEINFO(app::OptionalText, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(app::Attribute, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(app::Segment, Q_RELOCATABLE_TYPE);
