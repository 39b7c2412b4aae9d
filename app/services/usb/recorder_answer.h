#pragma once
// Reading the recorder's answers in the transfers: an answer that cannot be parsed counts as one
// without a JSON object, and a code is present only when it is an integer.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/usb/protocol_util.h"

namespace app::recorder_answer {

inline std::optional<nlohmann::ordered_json> jsonOf(const QString& hex) {
    try {
        return ProtocolUtil::getJsonDataFromHex(hex);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

inline std::optional<int> intCode(const std::optional<nlohmann::ordered_json>& object, const char* key) {
    if (!object || !object->contains(key) || !(*object)[key].is_number_integer()) return std::nullopt;
    return (*object)[key].get<int>();
}

inline QString dumpOrNull(const std::optional<nlohmann::ordered_json>& value) {
    return value ? QString::fromStdString(value->dump()) : QStringLiteral("null");
}

}  // namespace app::recorder_answer
