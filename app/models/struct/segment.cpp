#include "segment.h"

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

Attribute Attribute::fromJson(const Json& json) {
    if (!json.is_object()) throw TranscriptFormatError(std::string("attributes must be an object, not ") + json.type_name());
    Attribute attribute;
    bool sawFinal = false;
    const auto& index = keyIndex();
    for (auto it = json.begin(); it != json.end(); ++it) {
        std::string_view name = it.key();
        const Json& value = it.value();
        if (name == kIsFinal) {
            if (!value.is_boolean()) fail(name, "a boolean", value);
            attribute.isFinal = value.get<bool>();
            sawFinal = true;
            continue;
        }
        auto found = index.find(name);
        if (found == index.end() || value.is_null()) continue;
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
    if (!json.is_object()) throw TranscriptFormatError(std::string("a segment must be an object, not ") + json.type_name());
    Segment segment;
    auto insert = json.find("insert");
    if (insert != json.end() && !insert->is_null()) segment.insert = readText("insert", *insert);
    auto attributes = json.find("attributes");
    if (attributes == json.end()) throw TranscriptFormatError("\"attributes\" is missing");
    segment.attributes = Attribute::fromJson(*attributes);
    return segment;
}

QByteArray Segment::encodeDocument(const QList<Segment>& segments) {
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(size_t(segments.size()));
    for (const Segment& segment : segments) array.push_back(segment.toJson());
    return QByteArray::fromStdString(dumpJson(array));
}

QList<Segment> Segment::decodeDocument(const QByteArray& utf8) {
    Json json = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (json.is_discarded()) throw TranscriptFormatError("the document is not valid JSON");
    if (!json.is_array()) throw TranscriptFormatError(std::string("the document must be an array, not ") + json.type_name());
    QList<Segment> segments;
    segments.reserve(qsizetype(json.size()));
    for (const Json& element : json) segments.append(Segment::fromJson(element));
    return segments;
}

}  // namespace app
