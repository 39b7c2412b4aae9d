/*
 * Serializes a file row into an ordered JSON object with a fixed key order: optional fields come
 * out as null, texts as UTF-8, and both times as local ISO 8601 strings.
 */
#include "file_info.h"

#include "json_values.h"

namespace app {

nlohmann::ordered_json FileInfo::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["projectInfoId"] = projectInfoId;
    // userId and sn are plain QStrings, so an empty one is written as "", never null.
    json["userId"] = jsonValue(userId);
    json["sn"] = jsonValue(sn);
    json["fileName"] = jsonValue(fileName);
    json["filePath"] = jsonValue(filePath);
    json["objectId"] = jsonValue(objectId);
    json["size"] = size;
    json["duration"] = jsonValue(duration);
    json["fileType"] = jsonValue(fileType);
    json["audioType"] = jsonValue(audioType);
    json["jsonType"] = jsonValue(jsonType);
    json["createTime"] = jsonValue(createTime.toLocalIso8601());
    json["updateTime"] = jsonValue(updateTime.toLocalIso8601());
    return json;
}

}  // namespace app
