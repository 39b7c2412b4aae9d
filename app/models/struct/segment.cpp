#include "segment.h"

#include <simdjson.h>

#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "models/json_values.h"

namespace app {
namespace {

using Json = nlohmann::ordered_json;
using Field = std::variant<std::optional<int64_t> Attribute::*, std::optional<QString> Attribute::*,
                           std::optional<bool> Attribute::*>;

struct Key {
    const char* name;
    Field field;
};

// The JSON keys in document order; "is-final" follows them.
const Key kKeys[] = {
    {"shorthand-start", &Attribute::shorthandStart},
    {"shorthand-end", &Attribute::shorthandEnd},
    {"shorthand-language", &Attribute::shorthandLanguage},
    {"shorthand-roleId", &Attribute::shorthandRoleId},
    {"shorthand-role", &Attribute::shorthandRole},
    {"shorthand-type", &Attribute::shorthandType},
    {"shorthand-custom", &Attribute::custom},
    {"shorthand-flag", &Attribute::flag},
    {"header", &Attribute::header},
    {"bold", &Attribute::bold},
    {"link", &Attribute::link},
    {"size", &Attribute::size},
    {"list", &Attribute::list},
    {"color", &Attribute::color},
    {"background", &Attribute::background},
    {"script", &Attribute::script},
    {"indent", &Attribute::indent},
    {"direction", &Attribute::direction},
    {"code-block", &Attribute::codeBlock},
    {"font", &Attribute::font},
    {"code", &Attribute::code},
    {"italic", &Attribute::italic},
    {"align", &Attribute::align},
    {"strike", &Attribute::strike},
    {"blockquote", &Attribute::blockquote},
    {"ocr-block", &Attribute::ocrBlock},
    {"disable", &Attribute::disable},
    {"underline", &Attribute::underline},
    {"range", &Attribute::range},
    {"action", &Attribute::action},
};
constexpr std::string_view kIsFinal = "is-final";

const std::unordered_map<std::string_view, const Key*>& keyIndex() {
    static const auto index = [] {
        std::unordered_map<std::string_view, const Key*> map;
        for (const Key& key : kKeys) map.emplace(key.name, &key);
        return map;
    }();
    return index;
}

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

Json Attribute::toJson() const {
    Json json = Json::object();
    for (const Key& key : kKeys) {
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                if (!value) return;
                if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QString>)
                    json[key.name] = jsonValue(*value);
                else
                    json[key.name] = *value;
            },
            key.field);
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
    const auto& index = keyIndex();
    auto found = index.find(name);
    if (found == index.end() || value.is_null()) return;
    std::visit(
        [&](auto member) {
            auto& field = attribute.*member;
            using T = typename std::decay_t<decltype(field)>::value_type;
            if constexpr (std::is_same_v<T, int64_t>) {
                field = readInteger(name, value);
            } else if constexpr (std::is_same_v<T, QString>) {
                field = readText(name, value);
            } else {
                if (!value.is_boolean()) fail(name, "a boolean", value);
                field = value.get<bool>();
            }
        },
        found->second->field);
}

bool isAttributeKey(std::string_view name) { return name == kIsFinal || keyIndex().count(name) > 0; }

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
        for (const Key& k : kKeys) {
            std::visit(
                [&](auto member) {
                    const auto& field = attribute.*member;
                    if (!field) return;
                    key(k.name, first);
                    value(*field);
                },
                k.field);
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

// The fast path: simdjson's tree, read in document order (duplicate keys included, the last one
// winning as in the streaming reader). Anything the streaming reader would refuse or treat
// specially gives nothing, and the caller reads the document again the slow way.
bool readFast(const simdjson::dom::element& value, std::optional<int64_t>& field) {
    int64_t i;
    uint64_t u;
    double d;
    switch (value.type()) {
    case simdjson::dom::element_type::INT64:
        if (value.get_int64().get(i)) return false;
        field = i;
        return true;
    case simdjson::dom::element_type::UINT64:
        if (value.get_uint64().get(u) || u > uint64_t(INT64_MAX)) return false;
        field = int64_t(u);
        return true;
    case simdjson::dom::element_type::DOUBLE: {
        if (value.get_double().get(d)) return false;
        const double whole = std::trunc(d);
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return false;
        field = int64_t(whole);
        return true;
    }
    default: return false;
    }
}

// The last text read for one key: languages, colours and roles repeat from segment to segment,
// and a repeat shares the text already made instead of decoding it again.
struct TextCache {
    std::string_view bytes;
    QString text;
    bool set = false;
};

bool readFast(const simdjson::dom::element& value, std::optional<QString>& field, TextCache& cache) {
    std::string_view text;
    if (value.get_string().get(text)) return false;
    if (!cache.set || cache.bytes != text) {
        cache.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
        cache.bytes = text;
        cache.set = true;
    }
    field = cache.text;
    return true;
}

bool readFast(const simdjson::dom::element& value, std::optional<bool>& field) {
    bool b;
    if (value.get_bool().get(b)) return false;
    field = b;
    return true;
}

using TextCaches = std::array<TextCache, std::size(kKeys)>;

bool readAttributesFast(const simdjson::dom::element& element, Attribute& attribute, TextCaches& caches) {
    simdjson::dom::object object;
    if (element.get_object().get(object)) return false;
    const auto& index = keyIndex();
    bool sawFinal = false;
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == kIsFinal) {
            if (field.value.get_bool().get(attribute.isFinal)) return false;
            sawFinal = true;
            continue;
        }
        auto found = index.find(field.key);
        if (found == index.end() || field.value.is_null()) continue;
        const bool ok = std::visit(
            [&](auto member) {
                auto& target = attribute.*member;
                if constexpr (std::is_same_v<std::decay_t<decltype(target)>, std::optional<QString>>)
                    return readFast(field.value, target, caches[size_t(found->second - kKeys)]);
                else
                    return readFast(field.value, target);
            },
            found->second->field);
        if (!ok) return false;
    }
    return sawFinal;
}

std::optional<QList<Segment>> decodeFast(const QByteArray& utf8) {
    thread_local simdjson::dom::parser parser;
    simdjson::dom::array array;
    if (parser.parse(utf8.constData(), size_t(utf8.size())).get_array().get(array)) return std::nullopt;
    QList<Segment> segments;
    segments.reserve(qsizetype(array.size()));
    TextCaches caches;
    for (const simdjson::dom::element element : array) {
        simdjson::dom::object object;
        if (element.get_object().get(object)) return std::nullopt;
        Segment& segment = segments.emplace_back();
        bool sawAttributes = false;
        for (const simdjson::dom::key_value_pair field : object) {
            if (field.key == "insert") {
                if (field.value.is_null())
                    segment.insert.reset();
                else if (std::string_view text; field.value.get_string().get(text))
                    return std::nullopt;
                else
                    segment.insert = QString::fromUtf8(text.data(), qsizetype(text.size()));
            } else if (field.key == "attributes") {
                if (sawAttributes) segment.attributes = Attribute();  // a repeated key starts afresh
                if (!readAttributesFast(field.value, segment.attributes, caches)) return std::nullopt;
                sawAttributes = true;
            }
        }
        if (!sawAttributes) return std::nullopt;
    }
    return segments;
}

}  // namespace

QList<Segment> Segment::decodeDocument(const QByteArray& utf8) {
    if (auto fast = decodeFast(utf8)) return std::move(*fast);
    return decodeDocumentStreaming(utf8);
}

}  // namespace app
