#pragma once
// A transcript or translation document: a list of text pieces, each with its attribute set
// (timing, language, speaker, final flag and carried-through formatting).
#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <cstdint>
#include <iterator>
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
    friend class Attribute;
    friend struct AttributeReading;
    struct Node : QSharedData {
        QString text;
    };
    QExplicitlySharedDataPointer<Node> d_;
};

// The keys an attribute set may hold, in the order a document writes them ("is-final", which every
// set has, follows them): X(getter, Setter, kind, "document key").
#define TALLIVOX_ATTRIBUTE_FIELDS(X)                                    \
    X(shorthandStart, ShorthandStart, Int, "shorthand-start")           \
    X(shorthandEnd, ShorthandEnd, Int, "shorthand-end")                 \
    X(shorthandLanguage, ShorthandLanguage, Text, "shorthand-language") \
    X(shorthandRoleId, ShorthandRoleId, Text, "shorthand-roleId")       \
    X(shorthandRole, ShorthandRole, Text, "shorthand-role")             \
    X(shorthandType, ShorthandType, Text, "shorthand-type")             \
    X(custom, Custom, Text, "shorthand-custom")                         \
    X(flag, Flag, Text, "shorthand-flag")                               \
    X(header, Header, Int, "header")                                    \
    X(bold, Bold, Bool, "bold")                                         \
    X(link, Link, Text, "link")                                         \
    X(size, Size, Text, "size")                                         \
    X(list, List, Text, "list")                                         \
    X(color, Color, Text, "color") /* "#RRGGBB" */                      \
    X(background, Background, Text, "background")                       \
    X(script, Script, Text, "script")                                   \
    X(indent, Indent, Int, "indent")                                    \
    X(direction, Direction, Text, "direction") /* "rtl" */              \
    X(codeBlock, CodeBlock, Text, "code-block")                         \
    X(font, Font, Text, "font")                                         \
    X(code, Code, Text, "code")                                         \
    X(italic, Italic, Bool, "italic")                                   \
    X(align, Align, Text, "align")                                      \
    X(strike, Strike, Bool, "strike")                                   \
    X(blockquote, Blockquote, Bool, "blockquote")                       \
    X(ocrBlock, OcrBlock, Bool, "ocr-block")                            \
    X(disable, Disable, Bool, "disable")                                \
    X(underline, Underline, Bool, "underline")                          \
    X(range, Range, Text, "range")                                      \
    X(action, Action, Text, "action")

enum class AttributeKey : uint8_t {
#define TALLIVOX_ATTRIBUTE_KEY(getter, Setter, kind, name) Setter,
    TALLIVOX_ATTRIBUTE_FIELDS(TALLIVOX_ATTRIBUTE_KEY)
#undef TALLIVOX_ATTRIBUTE_KEY
};

// The value types: shorthandStart, shorthandEnd, header and indent are whole numbers
// (milliseconds for the first two), the flags booleans, the rest texts.
enum class AttributeKind : uint8_t { Int, Text, Bool };
using AttributeInt = std::optional<int64_t>;
using AttributeText = OptionalText;
using AttributeBool = std::optional<bool>;

inline constexpr AttributeKind kAttributeKinds[] = {
#define TALLIVOX_ATTRIBUTE_KIND(getter, Setter, kind, name) AttributeKind::kind,
    TALLIVOX_ATTRIBUTE_FIELDS(TALLIVOX_ATTRIBUTE_KIND)
#undef TALLIVOX_ATTRIBUTE_KIND
};
inline constexpr const char* kAttributeNames[] = {
#define TALLIVOX_ATTRIBUTE_NAME(getter, Setter, kind, name) name,
    TALLIVOX_ATTRIBUTE_FIELDS(TALLIVOX_ATTRIBUTE_NAME)
#undef TALLIVOX_ATTRIBUTE_NAME
};
inline constexpr int kAttributeKeyCount = int(std::size(kAttributeKinds));
// The keys whose values are texts, one bit per key.
inline constexpr uint32_t kAttributeTextKeys = [] {
    uint32_t mask = 0;
    for (int k = 0; k < kAttributeKeyCount; ++k)
        if (kAttributeKinds[k] == AttributeKind::Text) mask |= uint32_t(1) << k;
    return mask;
}();

// Every value an attribute set may hold, spelled out: what an `Attribute` is built from with
// designated initialisers, Attribute({.isFinal = true, .shorthandStart = 0, .color = "#00040A"}).
struct AttributeValues {
    bool isFinal = false;
#define TALLIVOX_ATTRIBUTE_VALUE(getter, Setter, kind, name) Attribute##kind getter;
    TALLIVOX_ATTRIBUTE_FIELDS(TALLIVOX_ATTRIBUTE_VALUE)
#undef TALLIVOX_ATTRIBUTE_VALUE
};

// A segment's attribute set. Only the values present are kept, in key order: the first four in
// place (a live transcript's segments carry their times, language and colour, so they need no
// allocation of their own), any more in one block. Texts are shared, so the segments of a
// document read together hold one copy of each repeated language or colour.
class Attribute {
public:
    bool isFinal = false;  // "is-final"

    Attribute() = default;
    Attribute(const AttributeValues& values);  // NOLINT: built from designated initialisers
    Attribute(const Attribute& other);
    Attribute(Attribute&& other) noexcept;
    Attribute& operator=(const Attribute& other);
    Attribute& operator=(Attribute&& other) noexcept;
    // Only texts and the block past the fourth value hold anything to let go of: a set of
    // numbers and flags alone is gone without a call.
    ~Attribute() {
        if ((present_ & kAttributeTextKeys) || more_) release();
    }

    // One getter and one setter per key: color(), setColor("#00040A"); a setter given
    // std::nullopt removes the value.
#define TALLIVOX_ATTRIBUTE_ACCESSORS(getter, Setter, kind, name)               \
    Attribute##kind getter() const { return get##kind(AttributeKey::Setter); } \
    void set##Setter(const Attribute##kind& value) { set##kind(AttributeKey::Setter, value); }
    TALLIVOX_ATTRIBUTE_FIELDS(TALLIVOX_ATTRIBUTE_ACCESSORS)
#undef TALLIVOX_ATTRIBUTE_ACCESSORS

    // The same by key, for code that goes through every key; the getter must match the key's kind.
    bool has(AttributeKey key) const { return present_ & bit(key); }
    AttributeInt getInt(AttributeKey key) const;
    AttributeText getText(AttributeKey key) const;
    AttributeBool getBool(AttributeKey key) const;
    // A text that is there, or null: reads without counting a reference.
    const QString* text(AttributeKey key) const;
    void setInt(AttributeKey key, const AttributeInt& value);
    void setText(AttributeKey key, const AttributeText& value);
    void setBool(AttributeKey key, const AttributeBool& value);
    void clear(AttributeKey key);
    // How many keys besides "is-final" are present.
    int count() const { return __builtin_popcount(present_); }

    // The set keys in their fixed order, "is-final" last.
    nlohmann::ordered_json toJson() const;
    // Throws TranscriptFormatError for a missing "is-final" or a value of the wrong type;
    // numbers keep their integer part and must fit in 64 bits. Unknown keys are ignored.
    static Attribute fromJson(const nlohmann::ordered_json& json);

    friend bool operator==(const Attribute& a, const Attribute& b);

private:
    friend struct AttributeReading;  // the document reader's appends in key order
    // One value: its kind is the key's. A text slot holds a reference to its shared text.
    union Slot {
        int64_t number;
        bool flag;
        OptionalText::Node* text;
    };
    static constexpr int kInline = 4;
    static uint32_t bit(AttributeKey key) { return uint32_t(1) << int(key); }
    int indexOf(AttributeKey key) const { return __builtin_popcount(present_ & (bit(key) - 1)); }
    Slot& slot(int index) { return index < kInline ? inline_[index] : more_[index - kInline]; }
    const Slot& slot(int index) const { return index < kInline ? inline_[index] : more_[index - kInline]; }
    // The slot of `key`, made (and left holding nothing) when the key was not there.
    Slot& place(AttributeKey key);
    void release();

    uint32_t present_ = 0;
    Slot inline_[kInline]{};
    Slot* more_ = nullptr;  // the slots past the fourth, exactly as many as there are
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

// None holds a pointer into itself (QString, std::optional, shared-data and plain pointers move as
// plain memory), so a growing list of a long transcript moves them with memmove.
Q_DECLARE_TYPEINFO(app::OptionalText, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(app::Attribute, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(app::Segment, Q_RELOCATABLE_TYPE);
