#pragma once
// A value as the standard message codec carries it between the host and the library.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace channel {

class Value;
using ValueList = std::vector<Value>;
// Keys keep their insertion order, as the codec writes them.
using ValueMap = std::vector<std::pair<Value, Value>>;
using Bytes = std::vector<uint8_t>;

class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int i) : data_(int64_t(i)) {}
    Value(int64_t i) : data_(i) {}
    Value(double d) : data_(d) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(Bytes b) : data_(std::move(b)) {}
    Value(ValueList l) : data_(std::make_shared<ValueList>(std::move(l))) {}
    Value(ValueMap m) : data_(std::make_shared<ValueMap>(std::move(m))) {}

    Type type() const { return static_cast<Type>(data_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Typed access: only call after checking the type.
    bool asBool() const { return std::get<bool>(data_); }
    int64_t asInt() const { return std::get<int64_t>(data_); }
    double asDouble() const { return std::get<double>(data_); }
    const std::string& asString() const { return std::get<std::string>(data_); }
    const Bytes& asBytes() const { return std::get<Bytes>(data_); }
    const ValueList& asList() const { return *std::get<std::shared_ptr<ValueList>>(data_); }
    const ValueMap& asMap() const { return *std::get<std::shared_ptr<ValueMap>>(data_); }

    // Exact-type lookups into a map with text keys; nothing is coerced.
    const Value* find(const std::string& key) const;
    std::optional<std::string> stringAt(const std::string& key) const;
    std::optional<bool> boolAt(const std::string& key) const;
    std::optional<int64_t> intAt(const std::string& key) const;
    // True when this is a map whose keys are all texts.
    bool isStringKeyedMap() const;

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, std::shared_ptr<ValueList>,
                 std::shared_ptr<ValueMap>>
        data_;
};

// Convenience for building maps with text keys in order.
ValueMap makeMap(std::initializer_list<std::pair<const char*, Value>> entries);

}  // namespace channel
