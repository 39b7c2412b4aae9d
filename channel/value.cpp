/*
 * Lookups and equality for Value, plus a map builder. The typed getters all go through find, which
 * scans a map's entries in order, so each lookup takes time linear in the map's size and the first
 * entry with a matching text key wins.
 */
#include "value.h"

namespace channel {

const Value* Value::find(const std::string& key) const {
    if (!isMap()) return nullptr;
    for (const auto& [k, v] : asMap())
        if (k.isString() && k.asString() == key) return &v;
    return nullptr;
}

std::optional<std::string> Value::stringAt(const std::string& key) const {
    const Value* v = find(key);
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}

std::optional<bool> Value::boolAt(const std::string& key) const {
    const Value* v = find(key);
    if (!v || !v->isBool()) return std::nullopt;
    return v->asBool();
}

// The value must be an exact int: a Double such as 3.0 under the key gives nullopt.
std::optional<int64_t> Value::intAt(const std::string& key) const {
    const Value* v = find(key);
    if (!v || !v->isInt()) return std::nullopt;
    return v->asInt();
}

bool Value::isStringKeyedMap() const {
    if (!isMap()) return false;
    for (const auto& entry : asMap())
        if (!entry.first.isString()) return false;
    return true;
}

bool Value::operator==(const Value& other) const {
    if (type() != other.type()) return false;
    switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return asBool() == other.asBool();
    case Type::Int: return asInt() == other.asInt();
    // This is a plain double comparison, so NaN never equals itself and 0.0 equals -0.0.
    case Type::Double: return asDouble() == other.asDouble();
    case Type::String: return asString() == other.asString();
    case Type::Bytes: return asBytes() == other.asBytes();
    // Vector equality recurses through this operator element by element; for maps the order
    // counts, so {a:1,b:2} and {b:2,a:1} differ.
    case Type::List: return asList() == other.asList();
    case Type::Map: return asMap() == other.asMap();
    }
    return false;
}

ValueMap makeMap(std::initializer_list<std::pair<const char*, Value>> entries) {
    ValueMap map;
    map.reserve(entries.size());
    for (const auto& [k, v] : entries) map.emplace_back(Value(k), v);
    return map;
}

}  // namespace channel
