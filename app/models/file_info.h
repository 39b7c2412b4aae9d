#pragma once
// One file of a project: its WAV or Opus audio, or one of its transcript documents.
#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "record_id.h"
#include "timestamp.h"

namespace app {

class FileInfo {
public:
    int64_t id = kAutoIncrementId;
    std::optional<QString> audioType;  // "mono_wav" or "mono_opus"; "" for documents
    Timestamp createTime;
    std::optional<int64_t> duration;  // milliseconds
    QString fileName;                 // base name with extension
    QString filePath;                 // absolute
    QString fileType;                 // "audio" or "json"
    std::optional<QString> jsonType;  // "ast_original", "ast_translation", "smooth", "translation"; "" for audio
    std::optional<QString> objectId;  // cloud storage object id once uploaded
    int64_t projectInfoId = 0;
    int64_t size = 0;
    QString sn;
    Timestamp updateTime;
    QString userId;

    // The link to the owning project: its id, or nothing while the row is unlinked.
    std::optional<int64_t> project;

    nlohmann::ordered_json toJson() const;

private:
    template <typename> friend class RecordTable;
    // The values as last read from or written to the database: a later store writes only the
    // columns that differ, so it cannot undo another writer's change to a column it left alone.
    std::shared_ptr<const FileInfo> stored_;
};

}  // namespace app
