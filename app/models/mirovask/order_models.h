/*
 * Declares plain structs whose toJson and fromJson, defined alongside, map them to the JSON of the
 * order endpoints. The request is only written; the replies are read and can be written back.
 * Nested lists hold the file and sentence structs, and std::optional members mark values that may
 * be absent on the wire.
 */
#pragma once
// Transcription orders: the creation request and reply, and the order result with its sentences.
#include <QList>

#include "models/wire_fields.h"

namespace app {

// One uploaded file named in a request's files list; all four keys are always written.
struct OrderCreateFile {
    QString fileName;
    int64_t fileSize = 0;
    int64_t duration = 0;
    QString objectId;
    wire::json toJson() const;
};

// All 32 keys are always sent; the ones the client never fills are JSON values, null by default.
struct OrderCreateRequest {
    std::optional<int64_t> orderType;
    std::optional<QString> orderName;
    std::optional<int64_t> orderFrom;
    wire::json audioSource;
    // nullopt sends null, while an engaged empty list sends [].
    std::optional<QList<OrderCreateFile>> files;
    std::optional<QString> language;
    wire::json languageType, hotWords, hotWordId, candidate, roleNum;
    std::optional<int64_t> roleType;
    wire::json keyWords;
    std::optional<int64_t> subtitleCount;
    std::optional<QString> translateLanguage;
    wire::json needSms, smsPhone;
    std::optional<int64_t> outputType;
    wire::json professionalField, minSegNum, maxSegNum, segWeight;
    std::optional<int64_t> procType;
    wire::json featureIds, soundBearingObjectId, audioType, urlLink, soundBearingUrl, projectId, recordingMode,
        startTime, sn;
    wire::json toJson() const;
};

struct OrderCreateResponse {
    QString orderId;
    bool workTime = false;
    bool success = false;
    static OrderCreateResponse fromJson(const wire::json& j);
    wire::json toJson() const;
};

// One transcript sentence. Only startTime and endTime are required, and sc and si are also
// accepted as text.
struct IstStructInfo {
    std::optional<double> sc;
    std::optional<int64_t> si;
    std::optional<QString> speaker;
    std::optional<int64_t> index;
    double startTime = 0;
    std::optional<QString> rl, rlName;
    double endTime = 0;
    std::optional<QString> content;
    std::optional<int64_t> type;
    std::optional<QString> imageUrl, objectId;
    static IstStructInfo fromJson(const wire::json& j);
    wire::json toJson() const;
};

struct IstStruct {
    std::optional<bool> issmooth, issubtitles;
    std::optional<int64_t> layerCount;
    // nullopt when the key was absent or null, which stays distinct from an empty list on a round
    // trip.
    std::optional<QList<IstStructInfo>> datalist;
    static IstStruct fromJson(const wire::json& j);
    wire::json toJson() const;
};

struct OrderResultResponse {
    // Raw JSON objects, kept as received.
    std::optional<wire::json> transcriptResult;
    std::optional<int64_t> status;
    std::optional<int64_t> failType;
    std::optional<wire::json> translateResult;
    static OrderResultResponse fromJson(const wire::json& j);
    wire::json toJson() const;
};

}  // namespace app
