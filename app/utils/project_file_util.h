#pragma once
// Project folders and the file rows of a project's audio and transcript files.
#include <QList>
#include <QString>
#include <optional>

#include "models/file_info.h"
#include "models/project_info.h"
#include "models/struct/segment.h"

namespace app {

class ProjectFileUtil {
public:
    // Creates the folder <support>/file/yyyy/MM/dd/<name> of a recording starting now and stores
    // the new project. Throws when the folder cannot be made or the project cannot be stored.
    static ProjectInfo initProjectInfo(const QString& scene, const QString& mode,
                                       const std::optional<QString>& srcLanguage,
                                       const std::optional<QString>& transLanguageCode = std::nullopt);
    // name.wav, name.opus or name_<jsonType>.json, from the project's sanitised name.
    // Throws std::invalid_argument for any other kind.
    static QString getFileNameByProjectInfo(const ProjectInfo& project, const QString& fileType,
                                            const std::optional<QString>& audioType = std::nullopt,
                                            const std::optional<QString>& jsonType = std::nullopt);
    static QString getAudioAbsolutePath(const ProjectInfo& project, const QString& audioType);
    // Where the project's transcript document of this JSON type is written.
    static QString getJsonAbsolutePath(const ProjectInfo& project, const QString& jsonType);
    // The journal that keeps a live transcript of this JSON type while the recording runs:
    // name_<jsonType>.journal in the project folder.
    static QString getJournalPath(const ProjectInfo& project, const QString& jsonType);

    // Record the project's WAV or Opus file (size 0 when it does not exist) and give the row.
    static FileInfo initWavAudioFile(ProjectInfo& project, int64_t duration);
    static FileInfo initOpusAudioFile(ProjectInfo& project, int64_t duration);
    // Writes the document into the project folder, records it and gives the row. Throws
    // std::runtime_error("initJsonFileByJsonTypeAndStruct error: ...") on failure.
    static FileInfo initJsonFileByJsonTypeAndStruct(ProjectInfo& project, const QString& jsonType,
                                                    const QList<Segment>& segments);
    // Records the document of this JSON type that is already in the project folder, as
    // initJsonFileByJsonTypeAndStruct records the one it writes, and gives the row.
    static FileInfo initExistingJsonFile(ProjectInfo& project, const QString& jsonType);

private:
    // The folder name of a project started at `localTime`: time, "_内录", the scene and mode words,
    // sanitised.
    static QString folderNameFor(const QDateTime& localTime, const QString& scene, const QString& mode);
    static FileInfo initAudioFile(ProjectInfo& project, const QString& audioType, int64_t duration);
};

}  // namespace app
