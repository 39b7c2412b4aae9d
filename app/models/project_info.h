#pragma once
// One recording (a project) with its folder, transcript summary, cloud and recorder state.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "file_info.h"
#include "record_id.h"
#include "timestamp.h"

namespace app {

class ProjectInfo {
public:
    int64_t id = kAutoIncrementId;
    bool complete = false;  // the recording ended and its files were saved
    Timestamp createTime;
    bool deleted = false;  // soft-deletion mark; listings require false
    int64_t duration = 0;  // milliseconds
    QString fileId;        // random version-4 UUID, lower case
    QString fileName;      // display name
    Timestamp lastOpenTime;
    QString mode;       // "meeting" or "media"
    QString orderId;    // cloud transcription order
    QString path;       // absolute path of the project folder
    QString projectId;  // cloud transcription project
    QString scene;      // "transcribe" or "translation"
    int64_t size = 0;   // bytes of the project's "mono_wav" files
    QString sn;
    std::optional<QString> srcLanguage;
    QString summary;
    std::optional<QString> transLanguage;
    int64_t transProgress = 0;
    int64_t transferPercent = 0;   // 0..100 of the copy to the recorder
    int64_t transferProgress = 0;  // 0 never sent, 1 transferring, 2 transferred, -1 failed
    int64_t transferSpeedBps = 0;
    Timestamp updateTime;
    QString userId;

    // The in-memory side of the files link (the rows whose `project` link points here).
    QList<FileInfo> files;

    // Adds the row to `files`; a "mono_wav" row adds its size to the project's size.
    void insertFile(const FileInfo& file);
    // The rows linked to this project, read from the database.
    QList<FileInfo> getFilesList() const;

    nlohmann::ordered_json toJson() const;

    // Records are the same project when their ids are equal (new records share the marker id).
    bool operator==(const ProjectInfo& other) const { return id == other.id; }

private:
    template <typename> friend class RecordTable;
    // The values as last read from or written to the database: a later store writes only the
    // columns that differ, so it cannot undo another writer's change to a column it left alone.
    std::shared_ptr<const ProjectInfo> stored_;
};

}  // namespace app

template <> struct std::hash<app::ProjectInfo> {
    size_t operator()(const app::ProjectInfo& project) const noexcept { return std::hash<int64_t>()(project.id); }
};
