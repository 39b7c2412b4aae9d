/*
 * Declares the upload request and reply structs, whose JSON conversions are defined with them.
 */
#pragma once
// Cloud upload: the storage authorization and the callback that registers an uploaded file.
#include <QList>

#include "models/wire_fields.h"

namespace app {

struct AuthorizationRequest {
    int64_t fileSize = 0;
    QString code;
    QString fileName;
    wire::json toJson() const;
};

struct AuthorizationResponse {
    QString path, url, appId, accessKeyId, utc, uuid, signature;
    static AuthorizationResponse fromJson(const wire::json& j);
    wire::json toJson() const;
};

struct UploadCallbackFile {
    QString audioName;
    QString objectId;
    QString extensionType;
    int64_t originalSize = 0;
    std::optional<int64_t> duration;
    wire::json toJson() const;
};

// The callback for a finished upload. It carries the list of stored files plus descriptive fields,
// and every key is sent each time.
struct UploadCallbackRequest {
    QList<UploadCallbackFile> cloudFileDTOS;
    QString fileName, fileType, equipmentType, privateType, clientFileId, desc, location, behaviorType, displayType;
    // These may be unset; both pass through text when written.
    std::optional<QString> srclanguage, translanguage;
    int64_t transcribeState = 0;
    QString recordingMode;
    wire::json toJson() const;
};

struct UploadCallbackResponse {
    bool privateCloudStorage = false;
    QString projectId, cloudProjectId, userId;
    static UploadCallbackResponse fromJson(const wire::json& j);
    wire::json toJson() const;
};

}  // namespace app
