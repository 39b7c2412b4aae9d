#pragma once
// Record fields as JSON values: texts as UTF-8, absent values as null.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace app {

inline nlohmann::ordered_json jsonValue(const QString& text) { return text.toStdString(); }

inline nlohmann::ordered_json jsonValue(const std::optional<QString>& text) {
    return text ? jsonValue(*text) : nlohmann::ordered_json(nullptr);
}

inline nlohmann::ordered_json jsonValue(const std::optional<int64_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// Compact UTF-8; text that cannot be encoded is replaced rather than thrown.
inline std::string dumpJson(const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace app
