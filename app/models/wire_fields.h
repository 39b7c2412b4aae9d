/*
 * Pulls typed values out of a JSON object held as nlohmann's ordered_json, and turns each rule it
 * breaks into a WireFormatError whose message quotes the key. The required readers go through
 * field(), which rejects a non-object and an absent key before the type is checked. The optional
 * readers return an empty optional for an absent key or a JSON null, but still throw on a present
 * value of another type. integerValue is the one integer path, and text and orNull build values
 * the other way, for writing.
 */
#pragma once
// Reading reply fields with the wire models' rules: a required key must be present with a value
// of its type, otherwise WireFormatError names the key.
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace app::wire {

using json = nlohmann::ordered_json;

// Derives from std::runtime_error, so a caller catching std::exception also catches it, and what()
// returns the message built around the key.
class WireFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns a reference into object, so the result is valid only as long as object is.
inline const json& field(const json& object, const char* key) {
    if (!object.is_object()) throw WireFormatError(std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end()) throw WireFormatError(std::string("\"") + key + "\" is missing");
    return *it;
}
inline QString requiredText(const json& object, const char* key) {
    const json& v = field(object, key);
    if (!v.is_string()) throw WireFormatError(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(v.get<std::string>());
}
inline bool requiredBool(const json& object, const char* key) {
    const json& v = field(object, key);
    if (!v.is_boolean()) throw WireFormatError(std::string("\"") + key + "\" is not a bool");
    return v.get<bool>();
}
// Integers and floats are both accepted; a 64-bit integer beyond the double's exact range comes
// back rounded.
inline double requiredNumber(const json& object, const char* key) {
    const json& v = field(object, key);
    if (!v.is_number()) throw WireFormatError(std::string("\"") + key + "\" is not a number");
    return v.get<double>();
}
// Absent or null gives nothing; another type is an error.
inline std::optional<QString> optionalText(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw WireFormatError(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}
inline std::optional<bool> optionalBool(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_boolean()) throw WireFormatError(std::string("\"") + key + "\" is not a bool");
    return it->get<bool>();
}
// A JSON number cut to an integer (2.7 gives 2). Numbers beyond the 64-bit range are a malformed
// reply: converting them would be undefined.
inline int64_t integerValue(const json& value, const char* key) {
    // Unsigned values are checked against INT64_MAX before the cast: 9223372036854775807 passes,
    // while 9223372036854775808 is rejected.
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > uint64_t(INT64_MAX))
            throw WireFormatError(std::string("\"") + key + "\" is out of range");
        return int64_t(value.get<uint64_t>());
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (!value.is_number_float()) throw WireFormatError(std::string("\"") + key + "\" is not a number");
    const double d = value.get<double>();
    // The negated form also rejects NaN, whose comparisons are all false; the upper bound is
    // exclusive because 2^63 itself does not fit in int64_t.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        throw WireFormatError(std::string("\"") + key + "\" is out of range");
    // The cast truncates toward zero, so -2.7 gives -2.
    return int64_t(d);
}
inline std::optional<int64_t> optionalInt(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return integerValue(*it, key);
}
inline std::optional<json> optionalObject(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) throw WireFormatError(std::string("\"") + key + "\" is not an object");
    return *it;
}
inline json text(const QString& value) { return value.toStdString(); }
// An empty optional is written as JSON null, not left out.
inline json text(const std::optional<QString>& value) { return value ? text(*value) : json(nullptr); }
template <typename T> json orNull(const std::optional<T>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace app::wire
