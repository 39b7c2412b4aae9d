/*
 * Serializes one queue entry to an ordered JSON object with keys in a fixed order and the creation
 * time as local ISO 8601 text.
 */
#include "trans_task.h"

#include "json_values.h"

namespace app {

nlohmann::ordered_json TransTask::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["status"] = jsonValue(status);
    json["projectId"] = projectId;
    json["userId"] = jsonValue(userId);
    json["createTime"] = jsonValue(createTime.toLocalIso8601());
    json["order"] = order;
    return json;
}

}  // namespace app
