#include "segment.h"

#include <simdjson.h>

#include <array>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <variant>
#include <vector>

#include "lib_account_api/depth_limited_json.h"
#include "models/json_values.h"

namespace app {
namespace {

using Json = nlohmann::ordered_json;
constexpr std::string_view kIsFinal = "is-final";

// The key with this name, or nothing. Keys are grouped by length, so a look-up compares the name
// with at most a few keys of its own length.
std::optional<AttributeKey> findKey(std::string_view name) {
    static const auto byLength = [] {
        std::array<std::vector<AttributeKey>, 20> groups;
        for (int k = 0; k < kAttributeKeyCount; ++k) groups[std::strlen(kAttributeNames[k])].push_back(AttributeKey(k));
        return groups;
    }();
    if (name.size() >= byLength.size()) return std::nullopt;
    for (AttributeKey key : byLength[name.size()])
        if (std::memcmp(kAttributeNames[int(key)], name.data(), name.size()) == 0) return key;
    return std::nullopt;
}

AttributeKind kindOf(AttributeKey key) { return kAttributeKinds[int(key)]; }

[[noreturn]] void fail(std::string_view key, const char* expected, const Json& value) {
    throw TranscriptFormatError("\"" + std::string(key) + "\" must be " + expected + ", not " + value.type_name());
}

// Any JSON number, cut to its integer part; values that do not fit in 64 bits are refused.
int64_t readInteger(std::string_view key, const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        if (u > uint64_t(INT64_MAX)) throw TranscriptFormatError("\"" + std::string(key) + "\" is out of range");
        return int64_t(u);
    }
    if (value.is_number_float()) {
        double whole = std::trunc(value.get<double>());
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
            throw TranscriptFormatError("\"" + std::string(key) + "\" is out of range");
        return int64_t(whole);
    }
    fail(key, "a number", value);
}

QString readText(std::string_view key, const Json& value) {
    if (!value.is_string()) fail(key, "a string", value);
    const auto& s = value.get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace

namespace {

// The bits set in a key mask, without the library call a build for every x86-64 makes of
// __builtin_popcount.
int bitsSet(uint32_t v) {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return int((((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

}  // namespace

Attribute::Attribute(const AttributeValues& values) : isFinal(values.isFinal) {
#define TALLIVOX_ATTRIBUTE_COPY(getter, Setter, kind, name) \
    if (values.getter) set##kind(AttributeKey::Setter, values.getter);
    TALLIVOX_ATTRIBUTE_FIELDS(TALLIVOX_ATTRIBUTE_COPY)
#undef TALLIVOX_ATTRIBUTE_COPY
}

Attribute::Attribute(const Attribute& other) : isFinal(other.isFinal), present_(other.present_) {
    const int n = bitsSet(present_);
    std::copy(std::begin(other.inline_), std::end(other.inline_), inline_);
    if (n > kInline) {
        more_ = new Slot[size_t(n - kInline)];
        std::copy(other.more_, other.more_ + (n - kInline), more_);
    }
    for (uint32_t texts = present_ & kAttributeTextKeys; texts; texts &= texts - 1)
        slot(bitsSet(present_ & ((texts & -texts) - 1))).text->ref.ref();
}

Attribute::Attribute(Attribute&& other) noexcept
    : isFinal(other.isFinal), present_(std::exchange(other.present_, 0)), more_(std::exchange(other.more_, nullptr)) {
    std::copy(std::begin(other.inline_), std::end(other.inline_), inline_);
}

Attribute& Attribute::operator=(const Attribute& other) {
    if (this != &other) *this = Attribute(other);
    return *this;
}

Attribute& Attribute::operator=(Attribute&& other) noexcept {
    if (this != &other) {
        release();
        isFinal = other.isFinal;
        present_ = std::exchange(other.present_, 0);
        more_ = std::exchange(other.more_, nullptr);
        std::copy(std::begin(other.inline_), std::end(other.inline_), inline_);
    }
    return *this;
}

void Attribute::release() {
    for (uint32_t texts = present_ & kAttributeTextKeys; texts; texts &= texts - 1) {
        OptionalText::Node* node = slot(bitsSet(present_ & ((texts & -texts) - 1))).text;
        if (!node->ref.deref()) delete node;
    }
    if (more_) {
        delete[] more_;
        more_ = nullptr;
    }
    present_ = 0;
}

Attribute::Slot& Attribute::place(AttributeKey key) {
    const uint32_t below = present_ & (bit(key) - 1);
    const int index = bitsSet(below);
    if (present_ & bit(key)) return slot(index);
    if (below == present_ && index < kInline) {
        // After every key there is, in place: what a document read in key order does.
        present_ |= bit(key);
        inline_[index].number = 0;
        return inline_[index];
    }
    const int n = bitsSet(present_);
    if (n + 1 > kInline) {
        // The block is kept at its exact size: sets with more than four values are rare.
        Slot* grown = new Slot[size_t(n + 1 - kInline)];
        if (more_) std::copy(more_, more_ + (n - kInline), grown);
        delete[] more_;
        more_ = grown;
    }
    for (int i = n; i > index; --i) slot(i) = slot(i - 1);
    present_ |= bit(key);
    slot(index).number = 0;
    return slot(index);
}

void Attribute::clear(AttributeKey key) {
    if (!(present_ & bit(key))) return;
    const int index = bitsSet(present_ & (bit(key) - 1));
    const int n = bitsSet(present_);
    if (kindOf(key) == AttributeKind::Text) {
        OptionalText::Node* node = slot(index).text;
        if (!node->ref.deref()) delete node;
    }
    for (int i = index; i + 1 < n; ++i) slot(i) = slot(i + 1);
    present_ &= ~bit(key);
    if (n - 1 <= kInline) {
        delete[] more_;
        more_ = nullptr;
    } else {
        Slot* shrunk = new Slot[size_t(n - 1 - kInline)];
        std::copy(more_, more_ + (n - 1 - kInline), shrunk);
        delete[] more_;
        more_ = shrunk;
    }
}

AttributeInt Attribute::getInt(AttributeKey key) const {
    Q_ASSERT(kindOf(key) == AttributeKind::Int);
    if (!has(key)) return std::nullopt;
    return slot(bitsSet(present_ & (bit(key) - 1))).number;
}

AttributeBool Attribute::getBool(AttributeKey key) const {
    Q_ASSERT(kindOf(key) == AttributeKind::Bool);
    if (!has(key)) return std::nullopt;
    return slot(bitsSet(present_ & (bit(key) - 1))).flag;
}

AttributeText Attribute::getText(AttributeKey key) const {
    Q_ASSERT(kindOf(key) == AttributeKind::Text);
    OptionalText text;
    if (has(key)) text.d_ = slot(bitsSet(present_ & (bit(key) - 1))).text;
    return text;
}

const QString* Attribute::text(AttributeKey key) const {
    Q_ASSERT(kindOf(key) == AttributeKind::Text);
    return has(key) ? &slot(bitsSet(present_ & (bit(key) - 1))).text->text : nullptr;
}

void Attribute::setInt(AttributeKey key, const AttributeInt& value) {
    Q_ASSERT(kindOf(key) == AttributeKind::Int);
    if (value)
        place(key).number = *value;
    else
        clear(key);
}

void Attribute::setBool(AttributeKey key, const AttributeBool& value) {
    Q_ASSERT(kindOf(key) == AttributeKind::Bool);
    if (value)
        place(key).flag = *value;
    else
        clear(key);
}

void Attribute::setText(AttributeKey key, const AttributeText& value) {
    Q_ASSERT(kindOf(key) == AttributeKind::Text);
    if (!value) return clear(key);
    OptionalText::Node* node = value.d_.data();
    node->ref.ref();
    const bool had = has(key);
    Slot& target = place(key);
    if (had && !target.text->ref.deref()) delete target.text;
    target.text = node;
}

bool operator==(const Attribute& a, const Attribute& b) {
    if (a.isFinal != b.isFinal || a.present_ != b.present_) return false;
    int index = 0;
    for (int k = 0; k < kAttributeKeyCount; ++k) {
        if (!(a.present_ & (uint32_t(1) << k))) continue;
        const Attribute::Slot &x = a.slot(index), &y = b.slot(index);
        ++index;
        switch (kAttributeKinds[k]) {
        case AttributeKind::Int:
            if (x.number != y.number) return false;
            break;
        case AttributeKind::Bool:
            if (x.flag != y.flag) return false;
            break;
        case AttributeKind::Text:
            if (x.text != y.text && x.text->text != y.text->text) return false;
            break;
        }
    }
    return true;
}

Json Attribute::toJson() const {
    Json json = Json::object();
    for (int k = 0; k < kAttributeKeyCount; ++k) {
        const auto key = AttributeKey(k);
        if (!has(key)) continue;
        switch (kindOf(key)) {
        case AttributeKind::Int: json[kAttributeNames[k]] = *getInt(key); break;
        case AttributeKind::Bool: json[kAttributeNames[k]] = *getBool(key); break;
        case AttributeKind::Text: json[kAttributeNames[k]] = jsonValue(*text(key)); break;
        }
    }
    json[std::string(kIsFinal)] = isFinal;
    return json;
}

namespace {

// Reads one key of an attribute map; unknown keys and null values leave the attribute as it is.
void applyAttributeValue(Attribute& attribute, std::string_view name, const Json& value, bool& sawFinal) {
    if (name == kIsFinal) {
        if (!value.is_boolean()) fail(name, "a boolean", value);
        attribute.isFinal = value.get<bool>();
        sawFinal = true;
        return;
    }
    const std::optional<AttributeKey> found = findKey(name);
    if (!found || value.is_null()) return;
    switch (kindOf(*found)) {
    case AttributeKind::Int: attribute.setInt(*found, readInteger(name, value)); break;
    case AttributeKind::Text: attribute.setText(*found, readText(name, value)); break;
    case AttributeKind::Bool:
        if (!value.is_boolean()) fail(name, "a boolean", value);
        attribute.setBool(*found, value.get<bool>());
        break;
    }
}

bool isAttributeKey(std::string_view name) { return name == kIsFinal || findKey(name).has_value(); }

// Reads a document straight into segments, without building the JSON tree first.
class DocumentReader : public nlohmann::json_sax<Json> {
public:
    QList<Segment> segments;

    bool null() override { return value(Json()); }
    bool boolean(bool v) override { return value(Json(v)); }
    bool number_integer(number_integer_t v) override { return value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Json(v)); }
    bool string(string_t& v) override { return value(Json(std::move(v))); }
    bool binary(binary_t&) override { return value(Json()); }

    bool start_object(std::size_t) override {
        enter();
        if (skipping_) return ++skipping_;
        switch (level_) {
        case Level::Document: throw TranscriptFormatError("the document must be an array, not object");
        case Level::Array:
            segment_ = Segment();
            sawAttributes_ = false;
            level_ = Level::Segment;
            return true;
        case Level::Segment:
            if (key_ == "attributes") {
                segment_.attributes = Attribute();
                sawFinal_ = false;
                level_ = Level::Attributes;
                return true;
            }
            if (key_ == "insert") fail("\"insert\"", Json::object());
            return ++skipping_;
        case Level::Attributes:
            if (isAttributeKey(key_)) fail("\"" + key_ + "\"", Json::object());
            return ++skipping_;
        }
        return false;
    }

    bool end_object() override {
        --depth_;
        if (skipping_) return --skipping_, true;
        if (level_ == Level::Attributes) {
            if (!sawFinal_) throw TranscriptFormatError("\"is-final\" is missing");
            sawAttributes_ = true;
            level_ = Level::Segment;
        } else {
            if (!sawAttributes_) throw TranscriptFormatError("\"attributes\" is missing");
            segments.append(std::move(segment_));
            level_ = Level::Array;
        }
        return true;
    }

    bool start_array(std::size_t) override {
        enter();
        if (skipping_) return ++skipping_;
        if (level_ == Level::Document) {
            level_ = Level::Array;
            return true;
        }
        if (level_ == Level::Array) fail("a segment", Json::array());
        if (level_ == Level::Segment && (key_ == "attributes" || key_ == "insert"))
            fail("\"" + key_ + "\"", Json::array());
        if (level_ == Level::Attributes && isAttributeKey(key_)) fail("\"" + key_ + "\"", Json::array());
        return ++skipping_;
    }

    bool end_array() override {
        --depth_;
        if (skipping_) return --skipping_, true;
        level_ = Level::Document;
        return true;
    }

    bool key(string_t& name) override {
        if (!skipping_) key_ = std::move(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        throw TranscriptFormatError(std::string("the document is not valid JSON: ") + e.what());
    }

private:
    enum class Level { Document, Array, Segment, Attributes };

    [[noreturn]] static void fail(const std::string& what, const Json& value) {
        throw TranscriptFormatError(what + " must not be " + value.type_name());
    }

    // Values that are not read are skipped, but not without bound: nesting as deep as no document
    // is refused like any other outside JSON.
    void enter() {
        if (++depth_ > account::DepthLimitedJson::kMaxDepth)
            throw TranscriptFormatError(account::DepthLimitedJson::tooDeepReason().toStdString());
    }

    bool value(const Json& v) {
        if (skipping_) return true;
        switch (level_) {
        case Level::Document:
            throw TranscriptFormatError(std::string("the document must be an array, not ") + v.type_name());
        case Level::Array:
            throw TranscriptFormatError(std::string("a segment must be an object, not ") + v.type_name());
        case Level::Segment:
            if (key_ == "insert") {
                segment_.insert = v.is_null() ? std::nullopt : std::optional<QString>(readText("insert", v));
            } else if (key_ == "attributes") {
                throw TranscriptFormatError(std::string("attributes must be an object, not ") + v.type_name());
            }
            return true;
        case Level::Attributes: applyAttributeValue(segment_.attributes, key_, v, sawFinal_); return true;
        }
        return false;
    }

    Level level_ = Level::Document;
    int skipping_ = 0;  // depth inside a value that is not read
    int depth_ = 0;     // open arrays and objects
    std::string key_;
    Segment segment_;
    bool sawAttributes_ = false;
    bool sawFinal_ = false;
};

}  // namespace

Attribute Attribute::fromJson(const Json& json) {
    if (!json.is_object())
        throw TranscriptFormatError(std::string("attributes must be an object, not ") + json.type_name());
    Attribute attribute;
    bool sawFinal = false;
    for (auto it = json.begin(); it != json.end(); ++it) applyAttributeValue(attribute, it.key(), it.value(), sawFinal);
    if (!sawFinal) throw TranscriptFormatError("\"is-final\" is missing");
    return attribute;
}

Json Segment::toJson() const {
    Json json = Json::object();
    if (insert) json["insert"] = jsonValue(*insert);
    json["attributes"] = attributes.toJson();
    return json;
}

Segment Segment::fromJson(const Json& json) {
    if (!json.is_object())
        throw TranscriptFormatError(std::string("a segment must be an object, not ") + json.type_name());
    Segment segment;
    auto insert = json.find("insert");
    if (insert != json.end() && !insert->is_null()) segment.insert = readText("insert", *insert);
    auto attributes = json.find("attributes");
    if (attributes == json.end()) throw TranscriptFormatError("\"attributes\" is missing");
    segment.attributes = Attribute::fromJson(*attributes);
    return segment;
}

namespace {

// Writes JSON straight into the output, byte for byte what dumping toJson() gives, without
// building the tree for every segment of a long document.
class DocumentWriter {
public:
    explicit DocumentWriter(QByteArray& out) : out_(out) {}

    void text(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        out_ += '"';
        for (char ch : utf8) {
            auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 15];
                } else {
                    out_ += ch;
                }
            }
        }
        out_ += '"';
    }
    void key(const char* name, bool& first) {
        if (!first) out_ += ',';
        first = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    void value(int64_t v) { out_ += QByteArray::number(qlonglong(v)); }
    void value(bool v) { out_ += v ? "true" : "false"; }
    void value(const QString& v) { text(v); }

    void attribute(const Attribute& attribute) {
        out_ += '{';
        bool first = true;
        for (int k = 0; k < kAttributeKeyCount; ++k) {
            const auto which = AttributeKey(k);
            if (!attribute.has(which)) continue;
            key(kAttributeNames[k], first);
            switch (kAttributeKinds[k]) {
            case AttributeKind::Int: value(*attribute.getInt(which)); break;
            case AttributeKind::Bool: value(*attribute.getBool(which)); break;
            case AttributeKind::Text: value(*attribute.text(which)); break;
            }
        }
        key("is-final", first);
        value(attribute.isFinal);
        out_ += '}';
    }

    void segment(const Segment& segment) {
        out_ += '{';
        bool first = true;
        if (segment.insert) {
            key("insert", first);
            text(*segment.insert);
        }
        key("attributes", first);
        attribute(segment.attributes);
        out_ += '}';
    }

private:
    QByteArray& out_;
};

}  // namespace

QByteArray Segment::encodeDocument(const QList<Segment>& segments) {
    QByteArray out;
    out.reserve(segments.size() * 160 + 2);
    DocumentWriter writer(out);
    out += '[';
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i) out += ',';
        writer.segment(segments[i]);
    }
    out += ']';
    return out;
}

QList<Segment> Segment::decodeDocumentStreaming(const QByteArray& utf8) {
    DocumentReader reader;
    Json::sax_parse(utf8.constData(), utf8.constData() + utf8.size(), &reader);
    return std::move(reader.segments);
}

namespace {

// The fast path: simdjson's DOM parser, the one the processor's best implementation runs for both
// its passes (chosen at run time), reads the document into its tape; the walk over the tape then
// builds the segments in document order (duplicate keys included, the last one winning as in the
// streaming reader). It only takes documents of the usual shape, where every key is one the reader
// knows: anything else, and every error, gives nothing, and the caller reads the document again
// the slow way, so both readers give the same segments and the same errors.
namespace dom = simdjson::dom;

// The walk reads simdjson's tape in its documented layout: one 64-bit word per value with its
// kind in the top byte ('[', '{', '"', 'l' int64, 'u' uint64, 'd' double, 't', 'f', 'n'); a number's
// value is the next word; an array's or object's word holds the index just past its closing word
// and, in bits 32-55, how many items it has (saturated); a string's word holds where its length
// (32 bits) and its unescaped, checked UTF-8 bytes are in the string buffer. Index 0 is the
// root word, the document's value follows it.
class Tape {
public:
    explicit Tape(const dom::document& document) : words_(document.tape.get()), strings_(document.string_buf.get()) {}

    char kind(size_t i) const { return char(words_[i] >> 56); }
    size_t after(size_t i) const { return uint32_t(words_[i]); }
    size_t count(size_t i) const { return size_t((words_[i] >> 32) & simdjson::internal::JSON_COUNT_MASK); }
    std::string_view string(size_t i) const {
        const uint8_t* at = strings_ + (words_[i] & simdjson::internal::JSON_VALUE_MASK);
        uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {reinterpret_cast<const char*>(at + sizeof length), length};
    }
    template <typename T> T number(size_t i) const {
        T value;
        std::memcpy(&value, &words_[i + 1], sizeof value);
        return value;
    }

private:
    const uint64_t* words_;
    const uint8_t* strings_;
};

// The whole part of the number at `i`; false for anything else and for what does not fit.
bool readInteger(const Tape& tape, size_t i, int64_t& field) {
    switch (tape.kind(i)) {
    case 'l': field = tape.number<int64_t>(i); return true;
    case 'u': {
        const uint64_t u = tape.number<uint64_t>(i);
        if (u > uint64_t(INT64_MAX)) return false;
        field = int64_t(u);
        return true;
    }
    case 'd': {
        const double whole = std::trunc(tape.number<double>(i));
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return false;
        field = int64_t(whole);
        return true;
    }
    default: return false;
    }
}

// UTF-16 from UTF-8 that simdjson has already checked, without checking it again: Chinese text
// is mostly three-byte characters, four of which the vector step turns into UTF-16 at once.
// The units are counted first, so the text is allocated once at its size; should the bytes not
// be the UTF-8 expected after all, Qt converts them as it would any text.
qsizetype utf16Units(const unsigned char* p, const unsigned char* end) {
    qsizetype units = 0;
#if defined(__SSE2__)
    // Per byte lane: +1 for a byte that starts a character, +1 more for a four-byte lead; the
    // lanes are summed before they can overflow.
    while (end - p >= 16) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 127 && end - p >= 16; ++round, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i starts = _mm_cmpgt_epi8(v, _mm_set1_epi8(-65));  // not 0x80-0xBF
            const __m128i fourByteLeads =
                _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-17)), _mm_cmplt_epi8(v, _mm_setzero_si128()));
            lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, starts), fourByteLeads);
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        units += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; p < end; ++p) units += qsizetype((*p & 0xC0) != 0x80) + qsizetype(*p >= 0xF0);
    return units;
}

// One character from `p` when its bytes allow; false when they are not UTF-8 after all.
[[gnu::always_inline]] inline bool decodeOne(const unsigned char*& p, const unsigned char* end, char16_t*& out,
                                             const char16_t* outEnd) {
    const unsigned c = *p;
    if (c < 0x80) {
        *out++ = char16_t(c);
        p += 1;
    } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3) {
        *out++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
        p += 3;
    } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2) {
        *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3Fu));
        p += 2;
    } else if (c >= 0xF0 && c < 0xF5 && end - p >= 4 && outEnd - out >= 2) {
        const uint32_t point = ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        *out++ = char16_t(0xD800 + ((point - 0x10000) >> 10));
        *out++ = char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
        p += 4;
    } else {
        return false;
    }
    return true;
}

// Decodes the bytes to `out`, which is left behind the last unit written; false when they are not
// UTF-8 after all. `outEnd` must leave room for as many units as utf16Units counts.
bool decodeUtf8(const unsigned char* p, const unsigned char* end, char16_t*& out, const char16_t* outEnd) {
    while (p < end)
        if (!decodeOne(p, end, out, outEnd)) return false;
    return true;
}

#if defined(__x86_64__)
// The same with four three-byte characters at a time where the bytes are just that.
__attribute__((target("ssse3"))) bool decodeUtf8Ssse3(const unsigned char* p, const unsigned char* end, char16_t*& out,
                                                      const char16_t* outEnd) {
    const __m128i leadMask = _mm_set1_epi8(char(0xF0)), leadBits = _mm_set1_epi8(char(0xE0));
    const __m128i tailMask = _mm_set1_epi8(char(0xC0)), tailBits = _mm_set1_epi8(char(0x80));
    // Per character k: its second and third byte as one 16-bit lane, and its lead byte alone.
    const __m128i tails = _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i leads = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    while (p < end) {
        if (end - p >= 16) {
            // Sixteen bytes are read; four characters are written only when twelve of them are
            // four whole three-byte characters, which the count holds room for.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int lead = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, leadMask), leadBits));
            const int tail = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, tailMask), tailBits));
            if ((lead & 0x0FFF) == 0x0249 && (tail & 0x0FFF) == 0x0DB6) {
                const __m128i t = _mm_shuffle_epi8(v, tails);
                const __m128i units =
                    _mm_or_si128(_mm_or_si128(_mm_and_si128(t, _mm_set1_epi16(0x003F)),
                                              _mm_srli_epi16(_mm_and_si128(t, _mm_set1_epi16(0x3F00)), 2)),
                                 _mm_slli_epi16(_mm_shuffle_epi8(v, leads), 12));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), units);
                p += 12, out += 4;
                continue;
            }
        }
        if (!decodeOne(p, end, out, outEnd)) return false;
    }
    return true;
}

// The same with eight at a time where twenty-four bytes are eight three-byte characters: each
// 128-bit half takes four, the second half loaded twelve bytes after the first. A shorter run
// takes the four-character step.
__attribute__((target("avx2"))) bool decodeUtf8Avx2(const unsigned char* p, const unsigned char* end, char16_t*& out,
                                                    const char16_t* outEnd) {
    const __m256i leadMask = _mm256_set1_epi8(char(0xF0)), leadBits = _mm256_set1_epi8(char(0xE0));
    const __m256i tailMask = _mm256_set1_epi8(char(0xC0)), tailBits = _mm256_set1_epi8(char(0x80));
    const __m256i tails = _mm256_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, -1, -1, -1, -1, -1, -1, -1, -1, 2, 1, 5, 4, 8, 7,
                                           11, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i leads = _mm256_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 3, -1, 6,
                                           -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    constexpr uint32_t kLeads = 0x0249, kTails = 0x0DB6, kTwelve = 0x0FFF;
    while (p < end) {
        if (end - p >= 16) {
            // Sixteen bytes read per half; characters are written only where twelve bytes of a
            // half are four whole three-byte characters, which the count holds room for.
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i second =
                end - p >= 28 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)) : _mm_setzero_si128();
            const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
            const auto lead =
                uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, leadMask), leadBits)));
            const auto tail =
                uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, tailMask), tailBits)));
            if ((lead & kTwelve) == kLeads && (tail & kTwelve) == kTails) {
                const __m256i t = _mm256_shuffle_epi8(v, tails);
                const __m256i units = _mm256_or_si256(
                    _mm256_or_si256(_mm256_and_si256(t, _mm256_set1_epi16(0x003F)),
                                    _mm256_srli_epi16(_mm256_and_si256(t, _mm256_set1_epi16(0x3F00)), 2)),
                    _mm256_slli_epi16(_mm256_shuffle_epi8(v, leads), 12));
                if (((lead >> 16) & kTwelve) == kLeads && ((tail >> 16) & kTwelve) == kTails) {
                    // Both halves' four units side by side.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                                     _mm256_castsi256_si128(_mm256_permute4x64_epi64(units, 0x08)));
                    p += 24, out += 8;
                } else {
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(units));
                    p += 12, out += 4;
                }
                continue;
            }
        }
        if (!decodeOne(p, end, out, outEnd)) return false;
    }
    return true;
}
#endif

using Utf8Decoder = bool (*)(const unsigned char*, const unsigned char*, char16_t*&, const char16_t*);

// The widest decoder the processor runs.
Utf8Decoder checkedDecoder() {
#if defined(__x86_64__)
    static const Utf8Decoder best = __builtin_cpu_supports("avx2")    ? decodeUtf8Avx2
                                    : __builtin_cpu_supports("ssse3") ? decodeUtf8Ssse3
                                                                      : decodeUtf8;
    return best;
#else
    return decodeUtf8;
#endif
}

QString fromCheckedUtf8(std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    const qsizetype units = utf16Units(p, end);
    QString text(units, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    const char16_t* const outEnd = out + units;
    const bool whole = checkedDecoder()(p, end, out, outEnd) && out == outEnd;
    // Not the UTF-8 simdjson promised: Qt converts the bytes as it would any text.
    if (!whole) return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    return text;
}

// The last text read for one key: languages, colours and roles repeat from segment to segment,
// and a repeat shares the text already made. The bytes are compared before anything else, so a
// repeat is not decoded again; they stay in the parser until the walk is over.
struct TextCache {
    std::string_view bytes;
    OptionalText text;
};

// Short texts compared a word at a time.
[[gnu::always_inline]] inline bool sameBytes(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    auto half = [](const char* p) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (word(a.data() + i) != word(b.data() + i)) return false;
        return word(a.data() + n - 8) == word(b.data() + n - 8);
    }
    if (n >= 4) return half(a.data()) == half(b.data()) && half(a.data() + n - 4) == half(b.data() + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void readText(std::string_view bytes, TextCache& cache) {
    if (!cache.text || !sameBytes(bytes, cache.bytes)) {
        cache.text = fromCheckedUtf8(bytes);
        cache.bytes = bytes;
    }
}

using TextCaches = std::array<TextCache, kAttributeKeyCount>;

// The key with this name: a document writes its keys in key order, so the keys after the one
// read last are tried first, by length and then by bytes.
std::optional<AttributeKey> findKeyAfter(std::string_view name, int& next) {
    static constexpr auto lengths = [] {
        std::array<size_t, kAttributeKeyCount> sizes{};
        for (int k = 0; k < kAttributeKeyCount; ++k) sizes[size_t(k)] = std::string_view(kAttributeNames[k]).size();
        return sizes;
    }();
    for (int k = next; k < kAttributeKeyCount; ++k)
        if (lengths[size_t(k)] == name.size() && sameBytes(name, std::string_view(kAttributeNames[k], name.size()))) {
            next = k + 1;
            return AttributeKey(k);
        }
    const std::optional<AttributeKey> found = findKey(name);
    if (found) next = int(*found) + 1;
    return found;
}

}  // namespace

// A document lists an attribute map's keys in key order, so the reader adds each value after
// every value there is, in place while there are four or fewer: no shifting and no call.
struct AttributeReading {
    // False (and nothing changed) when the key does not come after every key present or the
    // value would go past the four kept in place.
    static bool append(Attribute& attribute, AttributeKey key, Attribute::Slot value) {
        if (attribute.present_ >> int(key)) return false;
        const int index = bitsSet(attribute.present_);
        if (index >= Attribute::kInline) return false;
        attribute.present_ |= Attribute::bit(key);
        attribute.inline_[index] = value;
        return true;
    }
    static bool appendNumber(Attribute& attribute, AttributeKey key, int64_t number) {
        Attribute::Slot slot;
        slot.number = number;
        return append(attribute, key, slot);
    }
    static bool appendFlag(Attribute& attribute, AttributeKey key, bool flag) {
        Attribute::Slot slot;
        slot.number = 0;
        slot.flag = flag;
        return append(attribute, key, slot);
    }
    // The text must be there.
    static bool appendText(Attribute& attribute, AttributeKey key, const OptionalText& text) {
        Attribute::Slot slot;
        slot.text = text.d_.data();
        if (!append(attribute, key, slot)) return false;
        slot.text->ref.ref();
        return true;
    }
};

namespace {

// Reads the attribute map whose word is at `i`; false for anything the streaming reader must see.
bool readAttributesFast(const Tape& tape, size_t i, Attribute& attribute, TextCaches& caches) {
    if (tape.kind(i) != '{') return false;
    const size_t end = tape.after(i) - 1;  // the closing word
    bool sawFinal = false;
    int next = 0;
    for (++i; i < end;) {
        const std::string_view key = tape.string(i++);
        const char kind = tape.kind(i);
        if (key == kIsFinal) {
            if (kind != 't' && kind != 'f') return false;
            attribute.isFinal = kind == 't';
            sawFinal = true;
            ++i;
            continue;
        }
        const std::optional<AttributeKey> found = findKeyAfter(key, next);
        if (!found) return false;  // an unusual key: the streaming reader skips it
        if (kind == 'n') {
            ++i;
            continue;
        }
        switch (kindOf(*found)) {
        case AttributeKind::Int: {
            int64_t number;
            if (!readInteger(tape, i, number)) return false;
            if (!AttributeReading::appendNumber(attribute, *found, number)) attribute.setInt(*found, number);
            i += 2;
            break;
        }
        case AttributeKind::Text: {
            if (kind != '"') return false;
            TextCache& cache = caches[size_t(*found)];
            readText(tape.string(i++), cache);
            if (!AttributeReading::appendText(attribute, *found, cache.text)) attribute.setText(*found, cache.text);
            break;
        }
        case AttributeKind::Bool:
            if (kind != 't' && kind != 'f') return false;
            if (!AttributeReading::appendFlag(attribute, *found, kind == 't')) attribute.setBool(*found, kind == 't');
            ++i;
            break;
        }
    }
    return sawFinal;
}

// The segments' texts share one UTF-16 block instead of one block each: every text is a QString
// that points into the block and holds a reference to it, so the block lives as long as any of
// them. A text changed later is copied out first as usual, since the block is shared; each piece
// ends with a zero like any QString. The texts are decoded while the document is read, into a
// buffer kept for the next document (a document never holds more UTF-16 units than UTF-8 bytes),
// and the block is made at its exact size at the end: a block of the same size as the last one is
// memory the allocator hands out again, where a larger one made at the start and cut down later
// would be fresh pages every time, each faulted in.
class TextBlock {
public:
    TextBlock(size_t bound, size_t texts) : scratch_(buffer()) {
        if (scratch_.size() < bound) scratch_.resize(bound);
        pieces_.reserve(texts);
    }
    ~TextBlock() {
        // A very long document's buffer is not kept.
        if (scratch_.size() > kKeptUnits) std::vector<char16_t>().swap(scratch_);
    }
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // Decodes `utf8` (checked UTF-8) after the texts before it; false when it is not UTF-8 after
    // all or does not fit, and nothing is kept.
    bool add(qsizetype segment, std::string_view utf8) {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* const end = p + utf8.size();
        // Room for the units and the zero: at most one unit per byte, two for four bytes.
        if (scratch_.size() - used_ < utf8.size() + 1) return false;
        char16_t* const out = scratch_.data() + used_;
        const char16_t* const bound = out + utf8.size();
        char16_t* written = out;
        if (!checkedDecoder()(p, end, written, bound)) return false;
        *written = u'\0';
        pieces_.push_back({segment, qsizetype(used_), qsizetype(written - out)});
        used_ += size_t(written - out) + 1;
        return true;
    }

    // Forgets the last text when it belongs to `segment` (a repeated key: the last one counts).
    void dropLast(qsizetype segment) {
        if (!pieces_.empty() && pieces_.back().segment == segment) {
            used_ = size_t(pieces_.back().offset);
            pieces_.pop_back();
        }
    }

    // Gives every segment its text.
    void hand(QList<Segment>& segments) {
        if (pieces_.empty()) return;
        auto [header, data] = QTypedArrayData<char16_t>::allocate(qsizetype(used_));
        if (!header) throw std::bad_alloc();
        const QString::DataPointer block(header, data, 0);  // this reader's own reference
        std::memcpy(data, scratch_.data(), used_ * sizeof(char16_t));
        // Nobody else sees the block yet: every piece's reference is counted at once.
        const bool countedAtOnce = pieces_.size() < size_t(std::numeric_limits<int>::max() - 1);
        if (countedAtOnce) header->ref_.storeRelaxed(int(pieces_.size()) + 1);
        for (const Piece& piece : pieces_) {
            if (!countedAtOnce) header->ref();
            segments[piece.segment].insert.emplace(QString::DataPointer(header, data + piece.offset, piece.units));
        }
    }

private:
    static constexpr size_t kKeptUnits = size_t(8) << 20;
    static std::vector<char16_t>& buffer() {
        thread_local std::vector<char16_t> units;
        return units;
    }
    struct Piece {
        qsizetype segment, offset, units;
    };
    std::vector<char16_t>& scratch_;
    size_t used_ = 0;
    std::vector<Piece> pieces_;
};

constexpr size_t kKeptBytes = size_t(16) << 20;

std::optional<QList<Segment>> decodeFast(const QByteArray& utf8) {
    // The parser reads up to SIMDJSON_PADDING bytes past the text's end: a text without that much
    // room behind it is copied into the parser's own buffer. Its buffers are kept for the next
    // document, unless this one was very long.
    const bool copy = !utf8.isDetached() || utf8.capacity() - utf8.size() < qsizetype(simdjson::SIMDJSON_PADDING);
    thread_local dom::parser parser;
    struct Trim {
        ~Trim() {
            if (parser.capacity() > kKeptBytes) parser = dom::parser();
        }
    } trim;
    if (parser.parse(utf8.constData(), size_t(utf8.size()), copy).error()) return std::nullopt;
    const Tape tape(parser.doc);
    if (tape.kind(1) != '[') return std::nullopt;
    const size_t end = tape.after(1) - 1;  // the closing word
    // The smallest segment, {"attributes":{"is-final":true}}, takes 32 bytes: a document of
    // anything else cannot ask for more room than that allows.
    QList<Segment> segments;
    const size_t room = std::min(tape.count(1), size_t(utf8.size()) / 32 + 1);
    segments.reserve(qsizetype(room));
    TextBlock texts(size_t(utf8.size()), room);
    TextCaches caches;
    for (size_t i = 2; i < end;) {
        if (tape.kind(i) != '{') return std::nullopt;
        const size_t objectEnd = tape.after(i) - 1;
        const qsizetype index = segments.size();
        Segment& segment = segments.emplace_back();
        bool sawAttributes = false;
        for (++i; i < objectEnd;) {
            const std::string_view key = tape.string(i++);
            if (key == "insert") {
                texts.dropLast(index);
                segment.insert.reset();
                const char kind = tape.kind(i);
                if (kind == '"') {
                    const std::string_view text = tape.string(i);
                    // Not the UTF-8 simdjson promised: Qt converts the bytes as it would any text.
                    if (!texts.add(index, text))
                        segment.insert = QString::fromUtf8(text.data(), qsizetype(text.size()));
                } else if (kind != 'n') {
                    return std::nullopt;
                }
                ++i;
            } else if (key == "attributes") {
                if (sawAttributes) segment.attributes = Attribute();  // a repeated key starts afresh
                if (!readAttributesFast(tape, i, segment.attributes, caches)) return std::nullopt;
                i = tape.after(i);
                sawAttributes = true;
            } else {
                return std::nullopt;  // an unusual key: the streaming reader skips it
            }
        }
        if (!sawAttributes) return std::nullopt;
        i = objectEnd + 1;
    }
    texts.hand(segments);
    return segments;
}

}  // namespace

QList<Segment> Segment::decodeDocument(const QByteArray& utf8) {
    if (auto fast = decodeFast(utf8)) return std::move(*fast);
    return decodeDocumentStreaming(utf8);
}

}  // namespace app
