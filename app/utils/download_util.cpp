/*
 * Exports projects' audio and transcription text into a folder the user picks. pickDirectory asks
 * a FolderPicker for the folder and remembers the choice in preferences. By default that is
 * QmlFolderPicker, which emits folderRequested and waits for folderChosen or folderCancelled to
 * settle pendingPick_. exportInto refuses folders inside the library, turns the database rows into
 * plain Steps on the event loop, and starts a worker thread that copies the files, writes the
 * texts, flushes the changed folders and reports through a message port. The port's handler, back
 * on the event loop, updates the progress properties and finishes the ExportOutcome that run then
 * reports through a toast and exportEnded.
 */
#include "utils/download_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPromise>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <set>

#include "preferences/pref.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/log_util.h"
#include "utils/message_port.h"
#include "utils/toast_util.h"

namespace app {
namespace {

const QString kDownloadUtilTag = QStringLiteral("DownloadUtil");

// True from the start of a pick until finishPick; a pickDirectory call in between gets no folder
// at once.
bool g_picking = false;
// The Downloads folder, stored once it has been found to exist.
std::optional<QString> g_defaultFolder;
// Set by setFolderPicker; while null, picks go to the QML dialog.
std::shared_ptr<FolderPicker> g_picker;

// A future that is already finished with `value`.
template <typename T> QFuture<T> readyDownload(T value) { return QtFuture::makeReadyFuture(std::move(value)); }

// One file or folder the worker makes; plain values only.
struct Step {
    enum Kind { Folder, Audio, Text } kind = Folder;
    int64_t projectId = 0;
    QString projectName;
    QString target;   // folder, or the final file path
    QString source;   // Audio: the project's audio file
    QByteArray text;  // Text: UTF-8
    // Counts toward the progress total; it is 0 for folders, the source's size for audio and the
    // UTF-8 length for text.
    int64_t bytes = 0;
};

// Exported files are the user's, readable by others as any file they make.
constexpr unsigned kExportedFileMode = 0644;

// Makes a folder with its parents; QDir::mkpath keeps no reason for a failure, so the folder's
// own mkdir is asked again for it.
bool makeFolder(const QString& path, QString* error) {
    if (QDir().mkpath(path)) return true;
    // EEXIST counts as success, for example when the folder appeared between the two calls; the
    // errno of this mkdir gives the reason for a failure.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || errno == EEXIST) return true;
    *error = FileUtil::errnoText(errno);
    return false;
}

// Copies `source` into `fd`, reporting every chunk's length. The kernel copies when it can.
bool copyInto(const QString& source, int fd, const std::function<void(int64_t)>& advanced, QString* error) {
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = FileUtil::errnoText(errno);
        return false;
    }
    // Up to 8 MiB per kernel copy call; the read/write fallback uses a 1 MiB buffer.
    constexpr size_t kChunk = 8 << 20;
    bool kernel = true, ok = true;
    QByteArray buffer;
    for (;;) {
        ssize_t n = -1;
        if (kernel) {
            // Null offsets make the call use and advance the file positions of both descriptors,
            // so a fallback continues where the kernel stopped.
            n = ::copy_file_range(in, nullptr, fd, nullptr, kChunk, 0);
            // These errors mean the kernel cannot copy between these files, so the same position
            // is retried with read and write.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
        } else {
            if (buffer.isEmpty()) buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), size_t(buffer.size()));
            // writeAll has already filled `error` when it fails.
            if (n > 0 && !FileUtil::writeAll(fd, buffer.constData(), n, error)) {
                ok = false;
                break;
            }
        }
        // An interrupted call is retried, not reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = FileUtil::errnoText(errno);
            ok = false;
            break;
        }
        // A read of 0 bytes marks the end of the source.
        if (n == 0) break;
        advanced(n);
    }
    ::close(in);
    return ok;
}

// The worker: runs the steps, reports progress and log lines, and ends with the failures.
void runSteps(const QList<Step>& steps, SendPort port) {
    // The percentage is done * 100 / total in whole numbers: with 300 bytes planned and 150 copied
    // it is 50. Without any bytes it is 100.
    int64_t total = 0, done = 0;
    for (const Step& s : steps) total += s.bytes;
    int lastPercent = -1;
    auto advance = [&](int64_t n) {
        done += n;
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        // A message goes out only when the whole percentage changes, so the many chunks of a large
        // file send few messages.
        if (percent == lastPercent) return;
        lastPercent = percent;
        port.send(QVariantMap{{"type", "progress"}, {"percent", percent}});
    };
    auto log = [&](const QString& level, const QString& text) {
        port.send(QVariantMap{{"type", "log"}, {"level", level}, {"text", text}});
    };
    QStringList failures;
    // Folders whose entries changed: the project folders, then the chosen folder when a project
    // folder was made in it. They are flushed once every file is in place.
    QStringList changedFolders, changedParents;
    for (const Step& s : steps) {
        QString error, placed;  // placed: where the file went (a link's target for a link)
        const QString who = QStringLiteral(", projectId: %1, projectName: %2").arg(s.projectId).arg(s.projectName);
        switch (s.kind) {
        case Step::Folder:
            // An existing folder is used as it is and is not flushed.
            if (QFileInfo(s.target).isDir()) {
                log("info", "projectFolder: " + s.target + who);
            } else if (makeFolder(s.target, &error)) {
                log("info", "createProjectFolder, projectFolder: " + s.target + who);
                // The parent of a newly made folder gains an entry, so it is flushed at the end.
                changedParents << QFileInfo(s.target).absolutePath();
            } else {
                failures << "createProjectFolder failed: " + error + "\n" + s.target + who;
            }
            break;
        case Step::Audio:
            // The audio advances progress chunk by chunk inside copyInto; the failure names both
            // the source and the target.
            if (!FileUtil::replaceFile(
                    s.target, kExportedFileMode, [&](int fd, QString* e) { return copyInto(s.source, fd, advance, e); },
                    &error, &placed))
                failures << "Copy audio file failed: " + error + "\n" + s.source + " -> " + s.target;
            else
                changedFolders << FileUtil::folderOf(placed);
            break;
        case Step::Text:
            if (!FileUtil::replaceFile(
                    s.target, kExportedFileMode,
                    [&](int fd, QString* e) { return FileUtil::writeAll(fd, s.text.constData(), s.text.size(), e); },
                    &error, &placed)) {
                failures << "write text file failed: " + error + "\n" + s.target;
            } else {
                changedFolders << FileUtil::folderOf(placed);
                // A text counts its whole size at once, after it is written.
                advance(s.bytes);
            }
            break;
        }
    }
    // Duplicates are removed so each folder is flushed once.
    changedFolders.removeDuplicates();
    changedParents.removeDuplicates();
    // Folders are flushed after every file is in place: the files' folders first, then the parents
    // of new folders.
    for (const QString& folder : changedFolders + changedParents) {
        QString error;
        if (!FileUtil::syncFolder(folder, &error)) failures << "sync folder failed: " + error + "\n" + folder;
    }
    // The end message is always sent, with or without failures, and it is the worker's last
    // message.
    port.send(QVariantMap{{"type", "end"}, {"failures", failures}});
}

// The picker that asks the window's QML folder dialog.
}  // namespace

class QmlFolderPicker : public FolderPicker {
public:
    QFuture<std::optional<QString>> pickFolder(const std::optional<QString>& initial) override {
        DownloadUtil* util = DownloadUtil::instance();
        // Without a handler connected to folderRequested, nothing would ever settle the pick, so
        // it fails at once.
        if (!util->isSignalConnected(QMetaMethod::fromSignal(&DownloadUtil::folderRequested)))
            return QtFuture::makeExceptionalFuture<std::optional<QString>>(
                std::make_exception_ptr(std::runtime_error("no folder dialog in this window")));
        // A new pick replaces any pending promise; folderChosen or folderCancelled finishes it.
        util->pendingPick_ = std::make_shared<QPromise<std::optional<QString>>>();
        util->pendingPick_->start();
        QFuture<std::optional<QString>> future = util->pendingPick_->future();
        // Without a starting folder the dialog would open in the program's working folder.
        emit util->folderRequested(QUrl::fromLocalFile(initial ? *initial : QDir::homePath()));
        return future;
    }
};

namespace {

bool isParameterError(const QString& text) {
    // The error text is compared in lower case against these markers; a match makes pickDirectory
    // try once more without a starting folder.
    const QString lower = text.toLower();
    return lower.contains("0x80070057") || lower.contains(QStringLiteral("参数错误")) || lower.contains("parameter") ||
           lower.contains("argument");
}

std::optional<QString> defaultDownloadDirectory() {
    // USERPROFILE is checked before HOME. The result is stored only when the folder exists, so a
    // later call checks again when it was missing.
    if (g_defaultFolder) return g_defaultFolder;
    QByteArray home = qgetenv("USERPROFILE");
    if (home.isNull()) home = qgetenv("HOME");
    if (home.isNull()) return std::nullopt;
    const QString candidate = QString::fromLocal8Bit(home) + QStringLiteral("/Downloads");
    if (!QFileInfo(candidate).isDir()) return std::nullopt;
    g_defaultFolder = candidate;
    return g_defaultFolder;
}

std::optional<QString> initialDirectory() {
    std::optional<QString> last = PlainPreferences::getString(DownloadUtil::kLastFolderKey);
    // With no saved folder, or an empty one, the Downloads folder is used. A saved folder that no
    // longer exists gives no starting folder at all.
    if (!last || last->isEmpty()) return defaultDownloadDirectory();
    const QString cleaned = QDir::cleanPath(*last);
    if (!QFileInfo(cleaned).isDir()) return std::nullopt;
    return cleaned;
}

QFuture<std::optional<QString>> pickOnce(const std::optional<QString>& initial) {
    static std::shared_ptr<FolderPicker> desktop = std::make_shared<QmlFolderPicker>();
    std::shared_ptr<FolderPicker> picker = g_picker ? g_picker : desktop;
    // An exception thrown by the picker itself becomes a failed future, so pickDirectory handles
    // it the same way as a failure the future reports.
    try {
        return picker->pickFolder(initial);
    } catch (const std::exception&) {
        return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::current_exception());
    }
}

// An empty return means the future gave a result, stored in `result`; otherwise the exception's
// text, or "failed" when it has none.
QString failureOf(QFuture<std::optional<QString>>& future, std::optional<QString>* result) {
    try {
        *result = future.result();
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()).isEmpty() ? QStringLiteral("failed") : QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("failed");
    }
}

std::optional<QString> finishPick(std::optional<QString> folder) {
    // Ends the pick that pickDirectory started; only a non-empty folder is remembered and
    // returned.
    g_picking = false;
    if (folder && !folder->isEmpty()) {
        PlainPreferences::setString(DownloadUtil::kLastFolderKey, *folder);
        return folder;
    }
    return std::nullopt;
}

// The last record of each kind in the returned order.
struct Records {
    // Each field keeps the last matching row, in the order findByProjectInfoId returns them.
    std::optional<FileInfo> audio, original, translation;
};

Records recordsOf(int64_t projectId) {
    Records r;
    for (const FileInfo& f : DatabaseUtil::findByProjectInfoId(projectId)) {
        if (f.fileType == "audio" && f.audioType == QStringLiteral("mono_wav")) r.audio = f;
        if (f.fileType == "json" && f.jsonType == QStringLiteral("ast_original")) r.original = f;
        if (f.fileType == "json" && f.jsonType == QStringLiteral("ast_translation")) r.translation = f;
    }
    return r;
}

// The insert texts of the record's segments in order; none when there is no record.
QList<QString> insertsOf(const std::optional<FileInfo>& record) {
    QList<QString> texts;
    if (!record) return texts;
    for (const Segment& s : FileUtil::readJsonFile(record->filePath))
        if (s.insert) texts << *s.insert;
    return texts;
}

// The worker's steps for the projects, with the log lines of what is skipped.
QList<Step> planFor(const QList<ProjectInfo>& projects, const QString& folder, const QString& choice) {
    QList<Step> steps;
    std::set<QString> usedNames;
    const bool audio = choice == DownloadUtil::kAll || choice == DownloadUtil::kAudio;
    // Audio is exported only for kAll and kAudio. Text is exported for every choice except kAudio,
    // so an unknown choice exports text only.
    const bool text = choice == DownloadUtil::kAll || choice != DownloadUtil::kAudio;
    for (const ProjectInfo& p : projects) {
        Records records;
        try {
            records = recordsOf(p.id);
        } catch (const std::exception& e) {
            LogUtil::error(kDownloadUtilTag, QStringLiteral("findByProjectInfoId error: ") + e.what());
        }
        // Two projects whose names clean to the same folder name get folders of their own.
        const QString base = DownloadUtil::folderNameFor(p.fileName);
        QString name = base;
        // When "Report" is taken, the next project gets "Report_2", then "Report_3". A name is
        // taken only once a project plans its folder.
        for (int n = 2; usedNames.count(name); ++n) name = QStringLiteral("%1_%2").arg(base).arg(n);
        const QString dir = QDir(folder).filePath(name);
        const QString who = QStringLiteral("projectId: %1, projectName: %2").arg(p.id).arg(p.fileName);
        bool folderPlanned = false;
        auto ensureFolder = [&] {
            if (folderPlanned) return;
            folderPlanned = true;
            usedNames.insert(name);
            steps << Step{Step::Folder, p.id, p.fileName, dir, {}, {}, 0};
        };
        if (audio) {
            if (!records.audio) {
                LogUtil::info(kDownloadUtilTag, "downloadAudio, but audioFile is null, break! " + who);
            } else {
                ensureFolder();
                const QFileInfo source(records.audio->filePath);
                // An audio row whose file is not a regular file gets its folder planned but no
                // copy step.
                if (source.isFile())
                    steps << Step{Step::Audio,       p.id, p.fileName,   QDir(dir).filePath(source.fileName()),
                                  source.filePath(), {},   source.size()};
            }
        }
        if (text) {
            if (!records.original && !records.translation) {
                LogUtil::info(kDownloadUtilTag,
                              "downloadTransTxt, but astOriginalFile and astTranslationFile is null, break! " + who);
            } else {
                ensureFolder();
                const QString content =
                    DownloadUtil::buildText(insertsOf(records.original), insertsOf(records.translation));
                // Empty text still leaves the folder planned, but no text file is written.
                if (content.isEmpty()) {
                    LogUtil::info(kDownloadUtilTag, QStringLiteral("content is empty."));
                } else {
                    const QByteArray utf8 = content.toUtf8();
                    // The text file is named after the folder, such as "Report_2.txt".
                    steps << Step{Step::Text, p.id, p.fileName, QDir(dir).filePath(name + ".txt"),
                                  {},         utf8, utf8.size()};
                }
            }
        }
    }
    return steps;
}

// The canonical form of a path that need not exist yet: its nearest existing folder resolved
// (links, "..") and the missing rest appended.
QString resolvedPath(const QString& path) {
    // The path is walked upward until a part exists. For "/a/lib/new/x" with only "/a/lib"
    // existing, the result is the canonical form of "/a/lib" followed by "/new/x". If no part
    // resolves, the result is empty.
    QString existing = QFileInfo(path).absoluteFilePath();
    QStringList missing;
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) return QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return {};
        missing.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

// A chosen folder inside the library, or the library itself, also one not made yet: its files
// would be copied over themselves or into the projects' own folders.
bool insideLibrary(const QString& folder) {
    const QString library = resolvedPath(FileUtil::getRealPath());
    const QString chosen = resolvedPath(folder);
    if (library.isEmpty() || chosen.isEmpty()) return false;
    // The slash keeps a sibling such as "/a/lib2" from counting as inside "/a/lib"; an empty path
    // on either side counts as outside.
    return chosen == library || chosen.startsWith(library + QLatin1Char('/'));
}

QFuture<ExportOutcome> exportInto(const QList<ProjectInfo>& projects, const QString& folder, const QString& choice) {
    ExportOutcome outcome;
    outcome.folderPicked = true;
    // A refused export shows a toast and finishes at once, marked as refused, with nothing
    // written.
    if (insideLibrary(folder)) {
        LogUtil::warning(kDownloadUtilTag, "export refused, the folder lies inside the library: " + folder);
        ToastUtil::showWarning(QStringLiteral("不能导出到文件库所在的文件夹，请选择其他文件夹"), 2000);
        outcome.refused = true;
        return readyDownload(outcome);
    }
    // The plan is made here because the database is used only on the event loop; the worker
    // receives plain values only.
    const QList<Step> steps = planFor(projects, folder, choice);
    auto promise = std::make_shared<QPromise<ExportOutcome>>();
    promise->start();
    DownloadUtil* util = DownloadUtil::instance();
    // The handler can reach its own port only through this pointer, which is set after the port is
    // made, so it can delete the port once the export ends.
    auto self = std::make_shared<QPointer<ReceivePort>>();
    auto* port = new ReceivePort(
        [self, promise, outcome, util](const QVariant& message) mutable {
            const QVariantMap map = message.toMap();
            const QString type = map.value("type").toString();
            if (type == "progress") {
                util->setProgress(true, map.value("percent").toInt());
            } else if (type == "log") {
                const QString text = map.value("text").toString();
                map.value("level").toString() == QLatin1String("info") ? LogUtil::info(kDownloadUtilTag, text)
                                                                       : LogUtil::error(kDownloadUtilTag, text);
            } else if (type == "end") {
                outcome.failures = map.value("failures").toStringList();
                outcome.succeeded = outcome.failures.isEmpty();
                for (const QString& f : outcome.failures) LogUtil::error(kDownloadUtilTag, f);
                promise->addResult(outcome);
                promise->finish();
                // The port is scheduled for deletion, not deleted, because this runs inside its
                // own handler.
                if (*self) (*self)->deleteLater();
            }
        },
        util);
    *self = port;
    SendPort sender = port->sendPort();
    // The thread gets its own copy of the steps and deletes itself once it has finished.
    QThread* worker = QThread::create([steps, sender] { runSteps(steps, sender); });
    worker->setObjectName(QStringLiteral("DownloadUtil"));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return promise->future();
}

}  // namespace

DownloadUtil* DownloadUtil::instance() {
    // Made once and never deleted.
    static DownloadUtil* util = new DownloadUtil();  // lives for the process
    return util;
}

DownloadUtil* DownloadUtil::create(QQmlEngine*, QJSEngine*) {
    // C++ ownership keeps the QML engine from deleting the process-wide instance.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void DownloadUtil::setFolderPicker(std::shared_ptr<FolderPicker> picker) { g_picker = std::move(picker); }

void DownloadUtil::resetDefaultFolderForTest() {
    g_defaultFolder.reset();
    g_picking = false;
}

QString DownloadUtil::folderNameFor(const QString& fileName) {
    const QString name = FileUtil::sanitizeFileName(fileName);
    // An empty name, "." or ".." would name no folder or the parent folder, so "_" is used
    // instead.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return QStringLiteral("_");
    return name;
}

// The translation comes before the original, with headings only when both exist. For original
// ["Hi"] and translation ["Hallo"] the result is "译文:\nHallo\n\n原文:\nHi"; only ["Hi"] gives "Hi";
// only ["Hallo"] gives "Hallo\n\n".
QString DownloadUtil::buildText(const QList<QString>& original, const QList<QString>& translation) {
    const bool both = !original.isEmpty() && !translation.isEmpty();
    QString text;
    if (both) text += QStringLiteral("译文:\n");
    for (const QString& t : translation) text += t;
    if (!text.isEmpty()) text += QStringLiteral("\n\n");
    if (both) text += QStringLiteral("原文:\n");
    for (const QString& t : original) text += t;
    return text;
}

QString DownloadUtil::progressText() const { return QStringLiteral("正在导出 %1%").arg(percent_); }

void DownloadUtil::setProgress(bool exporting, int percent) {
    // progressChanged is emitted only when something changes.
    if (exporting == exporting_ && percent == percent_) return;
    exporting_ = exporting;
    percent_ = percent;
    emit progressChanged();
}

void DownloadUtil::folderChosen(const QUrl& folder) {
    // Clearing pendingPick_ first means a repeated or late signal finds no pick to finish. A URL
    // that is not a local file gives no folder.
    if (auto pick = std::exchange(pendingPick_, nullptr)) {
        pick->addResult(folder.isLocalFile() ? std::optional<QString>(folder.toLocalFile()) : std::nullopt);
        pick->finish();
    }
}

void DownloadUtil::folderCancelled() {
    if (auto pick = std::exchange(pendingPick_, nullptr)) {
        pick->addResult(std::nullopt);
        pick->finish();
    }
}

QFuture<std::optional<QString>> DownloadUtil::pickDirectory() {
    // While a pick is open, a second call gets no folder at once and opens no dialog.
    if (g_picking) return readyDownload(std::optional<QString>());
    g_picking = true;
    std::optional<QString> initial;
    try {
        initial = initialDirectory();
    } catch (const std::exception& e) {
        LogUtil::info(kDownloadUtilTag, QStringLiteral("验证初始目录失败: ") + e.what());
    }
    return pickOnce(initial)
        .then(instance(),
              [](QFuture<std::optional<QString>> first) -> QFuture<std::optional<QString>> {
                  std::optional<QString> folder;
                  const QString error = failureOf(first, &folder);
                  if (error.isEmpty()) return readyDownload(finishPick(folder));
                  LogUtil::error(kDownloadUtilTag, "pickDirectory error: " + error);
                  // Only a parameter-like error is retried, once and without a starting folder;
                  // any other failure ends the pick with no folder.
                  if (!isParameterError(error)) return readyDownload(finishPick(std::nullopt));
                  return pickOnce(std::nullopt).then(instance(), [](QFuture<std::optional<QString>> second) {
                      std::optional<QString> folder;
                      const QString error = failureOf(second, &folder);
                      if (!error.isEmpty()) LogUtil::error(kDownloadUtilTag, "pickDirectory error: " + error);
                      return finishPick(error.isEmpty() ? folder : std::nullopt);
                  });
              })
        .unwrap();
}

QFuture<ExportOutcome> DownloadUtil::run(const QList<ProjectInfo>& projects, const QString& choice) {
    return pickDirectory()
        .then(instance(),
              [projects, choice](std::optional<QString> folder) -> QFuture<ExportOutcome> {
                  // A cancelled or failed pick ends with a default outcome and exports nothing.
                  if (!folder) return readyDownload(ExportOutcome{});
                  instance()->setProgress(true, 0);
                  return exportInto(projects, *folder, choice);
              })
        .unwrap()
        .then(instance(), [](ExportOutcome outcome) {
            DownloadUtil* util = instance();
            util->setProgress(false, 0);
            // The warning is shown only when a folder was picked, the export was not refused, and
            // some step failed.
            if (outcome.folderPicked && !outcome.refused) {
                // Success: the window's export host shows its success box on exportEnded.
                if (!outcome.succeeded)
                    ToastUtil::showWarning(QStringLiteral("下载失败，部分文件未能写入所选文件夹"), 2000);
            }
            // Emitted for every run, also after a cancelled pick or a refused folder, with that
            // outcome's `succeeded`.
            emit util->exportEnded(outcome.succeeded);
            return outcome;
        });
}

QFuture<void> DownloadUtil::action(const QList<ProjectInfo>& projects, const QString& choice) {
    // The same export, with the outcome discarded.
    return run(projects, choice).then(instance(), [](ExportOutcome) {});
}

}  // namespace app
