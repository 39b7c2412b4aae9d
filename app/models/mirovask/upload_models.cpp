/*
 * Converts the upload authorization and upload callback structs to and from JSON. Requests are
 * only written, and replies are read with every key required. Each reply's braced initializer
 * follows its struct's member order, so reordering members in the header would swap values
 * silently.
 */
#include "upload_models.h"

namespace app {
using wire::json;
using wire::requiredText;
using wire::text;

json AuthorizationRequest::toJson() const {
    return json{{"fileSize", fileSize}, {"code", text(code)}, {"fileName", text(fileName)}};
}

AuthorizationResponse AuthorizationResponse::fromJson(const json& j) {
    // The keys are read in member order (path, url, appId, accessKeyId, utc, uuid, signature), and
    // all seven must be present as text.
    return {requiredText(j, "path"),        requiredText(j, "url"), requiredText(j, "appId"),
            requiredText(j, "accessKeyId"), requiredText(j, "utc"), requiredText(j, "uuid"),
            requiredText(j, "signature")};
}

json AuthorizationResponse::toJson() const {
    return json{
        {"path", text(path)}, {"url", text(url)},   {"appId", text(appId)},        {"accessKeyId", text(accessKeyId)},
        {"utc", text(utc)},   {"uuid", text(uuid)}, {"signature", text(signature)}};
}

// Only duration is optional here and goes through orNull; the other four keys always carry the
// member's value.
json UploadCallbackFile::toJson() const {
    return json{{"audioName", text(audioName)},
                {"objectId", text(objectId)},
                {"extensionType", text(extensionType)},
                {"originalSize", originalSize},
                {"duration", wire::orNull(duration)}};
}

json UploadCallbackRequest::toJson() const {
    // cloudFileDTOS is always an array, [] when no files were added.
    json files = json::array();
    for (const UploadCallbackFile& f : cloudFileDTOS) files.push_back(f.toJson());
    return json{{"cloudFileDTOS", files},
                {"fileName", text(fileName)},
                {"fileType", text(fileType)},
                {"equipmentType", text(equipmentType)},
                {"privateType", text(privateType)},
                {"clientFileId", text(clientFileId)},
                {"desc", text(desc)},
                {"location", text(location)},
                {"behaviorType", text(behaviorType)},
                {"displayType", text(displayType)},
                {"srclanguage", text(srclanguage)},
                {"translanguage", text(translanguage)},
                {"transcribeState", transcribeState},
                {"recordingMode", text(recordingMode)}};
}

// privateCloudStorage is read as a boolean and the three ids as required text, in member order.
UploadCallbackResponse UploadCallbackResponse::fromJson(const json& j) {
    return {wire::requiredBool(j, "privateCloudStorage"), requiredText(j, "projectId"),
            requiredText(j, "cloudProjectId"), requiredText(j, "userId")};
}

json UploadCallbackResponse::toJson() const {
    return json{{"privateCloudStorage", privateCloudStorage},
                {"projectId", text(projectId)},
                {"cloudProjectId", text(cloudProjectId)},
                {"userId", text(userId)}};
}

}  // namespace app
