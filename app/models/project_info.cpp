/*
 * Defines the ProjectInfo methods that keep the in-memory file list, read linked files from the
 * database, and write the project as ordered JSON.
 */
#include "project_info.h"

#include "json_values.h"
#include "utils/database_util.h"

namespace app {

void ProjectInfo::insertFile(const FileInfo& file) {
    // Duplicates are not checked, so adding the same row twice counts its size twice. For example,
    // a 1000-byte mono_wav row and a 500-byte row raise size by 1000.
    files.append(file);
    if (file.audioType == QStringLiteral("mono_wav")) size += file.size;
}

// Queries the database by id on each call, so the result can differ from the in-memory files list.
QList<FileInfo> ProjectInfo::getFilesList() const { return DatabaseUtil::findLinkedFiles(id); }

nlohmann::ordered_json ProjectInfo::toJson() const {
    // ordered_json keeps insertion order, so the keys come out in the order they are written
    // below.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = id;
    json["userId"] = jsonValue(userId);
    json["fileName"] = jsonValue(fileName);
    json["summary"] = jsonValue(summary);
    json["orderId"] = jsonValue(orderId);
    json["projectId"] = jsonValue(projectId);
    json["fileId"] = jsonValue(fileId);
    json["path"] = jsonValue(path);
    json["sn"] = jsonValue(sn);
    json["size"] = size;
    json["duration"] = duration;
    json["scene"] = jsonValue(scene);
    json["mode"] = jsonValue(mode);
    json["transProgress"] = transProgress;
    json["transferProgress"] = transferProgress;
    json["transferPercent"] = transferPercent;
    json["transferSpeedBps"] = transferSpeedBps;
    json["srcLanguage"] = jsonValue(srcLanguage);
    json["transLanguage"] = jsonValue(transLanguage);
    json["deleted"] = deleted;
    json["complete"] = complete;
    // The three timestamps are written as the numbers that millisFloor returns.
    json["createTime"] = createTime.millisFloor();
    json["updateTime"] = updateTime.millisFloor();
    json["lastOpenTime"] = lastOpenTime.millisFloor();
    return json;
}

}  // namespace app
