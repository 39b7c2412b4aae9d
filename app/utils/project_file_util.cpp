/*
 * Creates a recording's dated project folder and its database row, then derives the file names and
 * paths of the project's audio, transcript documents and journals from that row's path and
 * fileName. Callers first get a ProjectInfo from initProjectInfo. They then pass it to the
 * init*File methods, which look at the file on disk and insert a FileInfo row keyed by the
 * project's id. The JSON path differs from the audio path: initJsonFileByJsonTypeAndStruct writes
 * the document first, then records it through initExistingJsonFile.
 */
#include "project_file_util.h"

#include <QDir>
#include <QLocale>
#include <QUuid>
#include <stdexcept>

#include "clock.h"
#include "database_util.h"
#include "file_util.h"
#include "log_util.h"
#include "store/user_info.h"

namespace app {
namespace {

const QString kProjectFileUtilTag = QStringLiteral("projectFileUtil");

// Any scene other than "transcribe" gets the simultaneous-translation words, and any mode other
// than "meeting" gets the audio/video words.
QString sceneModeWords(const QString& scene, const QString& mode) {
    bool meeting = mode == QStringLiteral("meeting");
    if (scene == QStringLiteral("transcribe"))
        return meeting ? QStringLiteral("_会议模式_录音") : QStringLiteral("_音视频模式_录音");
    return meeting ? QStringLiteral("_会议模式_同声转译") : QStringLiteral("_音视频模式_同声转译");
}

}  // namespace

QString ProjectFileUtil::folderNameFor(const QDateTime& localTime, const QString& scene, const QString& mode) {
    // The C locale keeps the digits and pattern of "yyyy_MM_dd HH:mm" the same whatever the user's
    // locale, and the whole name is sanitised afterwards.
    QString name = QLocale::c().toString(localTime, QStringLiteral("yyyy_MM_dd HH:mm")) + QStringLiteral("_内录") +
                   sceneModeWords(scene, mode);
    return FileUtil::sanitizeFileName(name);
}

ProjectInfo ProjectFileUtil::initProjectInfo(const QString& scene, const QString& mode,
                                             const std::optional<QString>& srcLanguage,
                                             const std::optional<QString>& transLanguageCode) {
    // One reading of the clock for the name and the dated parent, so a recording started at
    // midnight cannot land in the next day's folder.
    const QDateTime now = Clock::now().toLocalTime();
    const QString baseName = folderNameFor(now, scene, mode);
    // The parent is <real path>/yyyy/MM/dd, taken from the same `now` as the name.
    const QDir parent(QDir(FileUtil::getRealPath()).filePath(QLocale::c().toString(now, QStringLiteral("yyyy/MM/dd"))));
    QString name = baseName;
    // Each suffix is added to baseName, not to the last try. If base and base_1 exist, the folder
    // becomes base_2, and the unsuffixed name is tried first.
    for (int suffix = 1; FileUtil::pathExists(parent.filePath(name)); ++suffix)
        name = baseName + "_" + QString::number(suffix);
    const QString folder = parent.filePath(name);
    // Failing here throws before anything is stored, so no project row points at a missing folder.
    if (!FileUtil::createDir(folder)) throw std::runtime_error(("Failed to create folder: " + folder).toStdString());

    ProjectInfo project;
    const std::optional<QString>& userId = UserInfo::instance().userId;
    // Without a signed-in user id the row gets an empty userId.
    project.userId = userId.value_or(QString());
    project.fileName = name;
    project.fileId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    project.path = folder;
    project.scene = scene;
    project.mode = mode;
    project.srcLanguage = srcLanguage;
    project.transLanguage = transLanguageCode;
    DatabaseUtil::insertProject(project);
    return project;
}

QString ProjectFileUtil::getFileNameByProjectInfo(const ProjectInfo& project, const QString& fileType,
                                                  const std::optional<QString>& audioType,
                                                  const std::optional<QString>& jsonType) {
    // Sanitised here too, so a fileName that did not come from folderNameFor still gives a usable
    // file name.
    const QString name = FileUtil::sanitizeFileName(project.fileName);
    // Only "mono_wav" and "mono_opus" audio types and a non-empty jsonType have names. Everything
    // else, including an audio kind without audioType, reaches the throw.
    if (fileType == QStringLiteral("audio")) {
        if (audioType == QStringLiteral("mono_wav")) return name + QStringLiteral(".wav");
        if (audioType == QStringLiteral("mono_opus")) return name + QStringLiteral(".opus");
    } else if (fileType == QStringLiteral("json") && jsonType && !jsonType->isEmpty()) {
        return name + "_" + *jsonType + QStringLiteral(".json");
    }
    throw std::invalid_argument(
        ("no file name for the kind " + fileType + " " + audioType.value_or(QString()) + jsonType.value_or(QString()))
            .toStdString());
}

QString ProjectFileUtil::getAudioAbsolutePath(const ProjectInfo& project, const QString& audioType) {
    return QDir(project.path).filePath(getFileNameByProjectInfo(project, QStringLiteral("audio"), audioType));
}

QString ProjectFileUtil::getJsonAbsolutePath(const ProjectInfo& project, const QString& jsonType) {
    return QDir(project.path)
        .filePath(getFileNameByProjectInfo(project, QStringLiteral("json"), std::nullopt, jsonType));
}

QString ProjectFileUtil::getJournalPath(const ProjectInfo& project, const QString& jsonType) {
    // Built directly rather than through getFileNameByProjectInfo, so an empty jsonType gives
    // "name_.journal" instead of throwing.
    return QDir(project.path)
        .filePath(FileUtil::sanitizeFileName(project.fileName) + "_" + jsonType + QStringLiteral(".journal"));
}

FileInfo ProjectFileUtil::initAudioFile(ProjectInfo& project, const QString& audioType, int64_t duration) {
    const QString path = getAudioAbsolutePath(project, audioType);
    FileInfo row;
    row.projectInfoId = project.id;
    row.userId = project.userId;
    row.sn = QString();
    row.fileName = QFileInfo(path).fileName();
    row.filePath = path;
    // A file not yet on disk is recorded with size 0.
    row.size = FileUtil::getFileSize(path).value_or(0);
    row.duration = duration;
    row.fileType = QStringLiteral("audio");
    row.audioType = audioType;
    row.objectId = QString();
    row.jsonType = QString();
    row.createTime = Timestamp::now();
    row.updateTime = Timestamp::now();
    DatabaseUtil::insertFileInfo(project, row);
    return row;
}

FileInfo ProjectFileUtil::initWavAudioFile(ProjectInfo& project, int64_t duration) {
    return initAudioFile(project, QStringLiteral("mono_wav"), duration);
}

FileInfo ProjectFileUtil::initOpusAudioFile(ProjectInfo& project, int64_t duration) {
    return initAudioFile(project, QStringLiteral("mono_opus"), duration);
}

FileInfo ProjectFileUtil::initJsonFileByJsonTypeAndStruct(ProjectInfo& project, const QString& jsonType,
                                                          const QList<Segment>& segments) {
    // Any std::exception from the path, the write or the insert is logged with the project id and
    // rethrown as std::runtime_error with one prefix.
    try {
        const QString path = getJsonAbsolutePath(project, jsonType);
        // A document that could not be written is not recorded as if it had been.
        QString reason;
        // writeUtf8File fills `reason`, which goes into the exception text.
        if (!FileUtil::writeUtf8File(path, Segment::encodeDocument(segments), &reason))
            throw std::runtime_error(("cannot write " + path + ": " + reason).toStdString());
        // Recording through initExistingJsonFile makes the row's size that of the file just
        // written.
        return initExistingJsonFile(project, jsonType);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        LogUtil::error(
            kProjectFileUtilTag,
            QStringLiteral("initJsonFileByJsonTypeAndStruct error! projectId: %1, e: %2").arg(project.id).arg(error));
        throw std::runtime_error(("initJsonFileByJsonTypeAndStruct error: " + error).toStdString());
    }
}

FileInfo ProjectFileUtil::initExistingJsonFile(ProjectInfo& project, const QString& jsonType) {
    const QString path = getJsonAbsolutePath(project, jsonType);
    FileInfo row;
    row.userId = project.userId;
    row.sn = QString();
    row.fileName = QFileInfo(path).fileName();
    row.filePath = path;
    row.projectInfoId = project.id;
    row.objectId = std::nullopt;
    row.size = FileUtil::getFileSize(path).value_or(0);
    // The duration is copied from the project, not measured from the file.
    row.duration = project.duration;
    row.fileType = QStringLiteral("json");
    row.jsonType = jsonType;
    row.audioType = QString();
    row.createTime = Timestamp::now();
    row.updateTime = Timestamp::now();
    // Unlike audio rows, JSON rows also set `project` to the project id, and objectId is nullopt
    // rather than an empty string.
    row.project = project.id;
    DatabaseUtil::insertFileInfo(project, row);
    return row;
}

}  // namespace app
