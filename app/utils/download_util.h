#pragma once
// Export of projects to a folder the user picks: per project a folder named after it with a copy
// of its audio, a text file with its transcript (and translation), or both. The folder picker is
// the desktop's (a QML FolderDialog, answered through this object); tests set their own picker.
// The copies run on a worker thread and report progress here; each file is written under a
// temporary name, flushed to the disk and renamed when whole, so no half file ever carries the
// final name, and the folders are flushed before the export reports success. Event loop only,
// except the worker, which gets plain values and answers by messages.
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QQmlEngine>
#include <QUrl>
#include <functional>
#include <optional>

#include "models/project_info.h"

namespace app {

// Shows a folder chooser, starting at `initial` when given; the chosen folder, or nothing when
// the user cancelled. A failure of the chooser itself is an exceptional future.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual QFuture<std::optional<QString>> pickFolder(const std::optional<QString>& initial) = 0;
};

// What one export did, for tests and the log.
struct ExportOutcome {
    bool folderPicked = false;
    bool refused = false;  // the folder lies inside the library
    bool succeeded = false;
    QStringList failures;
};

class DownloadUtil : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool exporting READ exporting NOTIFY progressChanged)
    Q_PROPERTY(int percent READ percent NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString successText READ successText CONSTANT)
public:
    static constexpr const char* kAll = "download_all";
    static constexpr const char* kAudio = "download_audio";
    static constexpr const char* kDoc = "download_doc";
    static constexpr const char* kLastFolderKey = "last_used_download_dir";

    static DownloadUtil* instance();
    static DownloadUtil* create(QQmlEngine*, QJSEngine*);

    // Asks for a folder and exports the projects into it in list order; a success overlay when
    // every write succeeded, otherwise a failure message. Nothing when no folder was picked.
    static QFuture<void> action(const QList<ProjectInfo>& projects, const QString& choice);
    // The same, with what happened.
    static QFuture<ExportOutcome> run(const QList<ProjectInfo>& projects, const QString& choice);
    // The chosen folder or nothing; nothing at once while a picker is already open.
    static QFuture<std::optional<QString>> pickDirectory();

    // The folder name of a project: the sanitised name, "_" for "", "." and "..".
    static QString folderNameFor(const QString& fileName);
    // The text file of a project: translation then transcript with headings when both exist.
    static QString buildText(const QList<QString>& original, const QList<QString>& translation);

    // Tests: replaces the desktop picker (nothing: the desktop's again); forgets the default folder.
    static void setFolderPicker(std::shared_ptr<FolderPicker> picker);
    static void resetDefaultFolderForTest();

    bool exporting() const { return exporting_; }
    int percent() const { return percent_; }
    QString progressText() const;
    static QString successText() { return QStringLiteral("下载成功"); }
    void setProgress(bool exporting, int percent);

    // The QML folder dialog's answers.
    Q_INVOKABLE void folderChosen(const QUrl& folder);
    Q_INVOKABLE void folderCancelled();

signals:
    void progressChanged();
    // The QML host opens the desktop's folder dialog at `initial` (the home folder when the
    // export has no starting folder).
    void folderRequested(const QUrl& initial);
    // An export has ended (tests wait on it).
    void exportEnded(bool succeeded);

private:
    DownloadUtil() = default;
    friend class QmlFolderPicker;

    bool exporting_ = false;
    int percent_ = 0;
    std::shared_ptr<QPromise<std::optional<QString>>> pendingPick_;
};

}  // namespace app
