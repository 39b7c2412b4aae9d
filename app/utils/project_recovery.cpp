#include "project_recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "damaged_document.h"
#include "database_util.h"
#include "file_util.h"
#include "log_util.h"
#include "models/cbb/ast_segment_util.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "project_file_util.h"
#include "transcript_journal.h"
#include "worker_thread.h"

namespace app {
namespace {

constexpr qint64 kHeaderSize = 44;
constexpr int kMaxOpusPacket = 1276;

uint32_t le32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(p[i]);
    return v;
}
uint16_t le16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
QByteArray toLe32(uint32_t v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char(v >> (8 * i));
    return b;
}

// A regular file of ours: not a link, inside the project root (FileUtil::getRealPath(), read on
// the event loop).
bool isProjectFile(const QString& path, const QString& root) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink() && FileUtil::isInsideFolder(path, root);
}

bool hasRow(const QList<FileInfo>& rows, const QString& audioType, const QString& jsonType) {
    for (const FileInfo& row : rows)
        if (jsonType.isEmpty() ? row.audioType == audioType : row.jsonType == jsonType) return true;
    return false;
}

// Cuts an Opus packet file after its last whole record; the records it keeps, or nothing when the
// file cannot be opened. A cut that fails is described in `error`.
std::optional<int64_t> repairOpusFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    qsizetype at = 0;
    int64_t records = 0;
    while (at + 2 <= bytes.size()) {
        const int n = uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]);
        if (n > kMaxOpusPacket || at + 2 + n > bytes.size()) break;
        at += 2 + n;
        ++records;
    }
    if (at != bytes.size() && !file.resize(at)) *error = "cannot cut the torn end of " + path;
    return records;
}

// What becomes of one transcript document. A document on the disk stays unless it is unreadable
// or empty, or the journal continues it: then the document is written from the journal. A
// document that cannot be read whole gives way to the journal, or to the segments it still holds
// whole where those hold more, and goes beside the project when it holds text the new one lacks.
// One above the screens' bound is kept as it is, unread.
struct DocumentPlan {
    enum class Action {
        Keep,    // the row and its document stay
        Record,  // the document on the disk gets its row
        Write,   // written from `segments`, and recorded when it has no row
    };
    // What becomes of the journal once the project is complete.
    enum class Journal {
        Remove,      // everything it holds is in the document
        KeepBeside,  // it holds text the document lacks: renamed beside the project
        LeaveAsItIs  // too large to be read, or the system refused to read it
    };
    Action action = Action::Keep;
    Journal journal = Journal::Remove;
    std::optional<FileInfo> row;  // stored by an earlier save
    QList<Segment> segments;      // what the project keeps; the journal's for a document too large
    bool tooLarge = false;
    bool keepDocumentBeside = false;  // the document on the disk goes beside the project before the write
};

QString textOf(const QList<Segment>& segments) {
    QString text;
    for (const Segment& s : segments) text += s.insert.value_or(QString());
    return text;
}

// True when one of the texts is not in the document's text.
bool holdsOtherText(const QStringList& texts, const QList<Segment>& document) {
    const QString text = textOf(document);
    for (const QString& t : texts) {
        const QString own = t.trimmed();
        if (!own.isEmpty() && !text.contains(own)) return true;
    }
    return false;
}

bool holdsOtherText(const QList<Segment>& journalled, const QList<Segment>& document) {
    QStringList texts;
    for (const Segment& s : journalled) texts << s.insert.value_or(QString());
    return holdsOtherText(texts, document);
}

// True when `later` goes on from `earlier` as the live stream goes on: the same segments, but for
// the last, which the stream may since have revised (a partial one made final, its paragraph
// closed) as long as its text is still there, and more segments or the revision after them.
bool continues(const QList<Segment>& later, const QList<Segment>& earlier) {
    if (earlier.isEmpty()) return !later.isEmpty();
    const qsizetype last = earlier.size() - 1;
    if (later.size() < earlier.size() || !std::equal(earlier.begin(), earlier.begin() + last, later.begin()))
        return false;
    if (later[last] == earlier[last]) return later.size() > earlier.size();
    return textOf(later.mid(last)).contains(earlier[last].insert.value_or(QString()).trimmed());
}

// What the files of one interrupted project hold, found without the database and without the log,
// so that the start can do it on a worker.
struct ProjectFiles {
    bool wavFound = false;
    std::optional<RepairedWav> wav;
    bool opusFound = false;          // a recording cut short before the host made it has none
    bool transcriptJournal = false;  // the recording had live recognition
    bool translation = false;        // the project has a translation document
    DocumentPlan transcript;
    DocumentPlan translated;
    QStringList warnings;  // for the log
    QString opusError;     // the torn end of the Opus file could not be cut
    QString failure;       // the audio could not be flushed, or the files not be looked at
};

std::optional<FileInfo> rowOf(const QList<FileInfo>& rows, const QString& jsonType) {
    for (const FileInfo& row : rows)
        if (row.jsonType == jsonType) return row;
    return std::nullopt;
}

DocumentPlan planDocument(const ProjectInfo& p, const QString& root, const QString& jsonType,
                          std::optional<FileInfo> row, const TranscriptJournal::Contents& journal) {
    using Action = DocumentPlan::Action;
    DocumentPlan plan;
    plan.row = std::move(row);
    const QString own = ProjectFileUtil::getJsonAbsolutePath(p, jsonType);
    const QString path = plan.row ? plan.row->filePath : own;
    const QList<Segment> journalled = journal.tooLarge ? QList<Segment>() : journal.segments;
    // Where the journal's text ends up decides whether the journal may go; lines that could not
    // be read may hold text too.
    auto journalFate = [&journal, &journalled](const QList<Segment>& document) {
        if (journal.tooLarge || journal.unreadable) return DocumentPlan::Journal::LeaveAsItIs;
        return journal.skippedLines > 0 || holdsOtherText(journalled, document) ? DocumentPlan::Journal::KeepBeside
                                                                                : DocumentPlan::Journal::Remove;
    };
    if (!isProjectFile(path, root)) {
        // No document: a save cut short before it, or one whose file went. The journal's
        // transcript is written where the project keeps it; a journal nobody could read gives no
        // document, rather than an empty one that would say nothing was said.
        const bool unread = (journal.tooLarge || journal.unreadable) && journalled.isEmpty();
        plan.action = !unread && (!plan.row || (path == own && !journalled.isEmpty())) ? Action::Write : Action::Keep;
        plan.segments = journalled;
        plan.journal = journalFate(plan.action == Action::Write ? journalled : QList<Segment>());
        return plan;
    }
    const Action kept = plan.row ? Action::Keep : Action::Record;
    TranscriptRead read = TranscriptReader::readFile(path);
    if (read.problem == TranscriptRead::Problem::TooLarge) {
        plan.action = kept;
        plan.tooLarge = true;
        plan.segments = journalled;
        plan.journal = journalFate({});  // the document's text is unknown
        return plan;
    }
    if (!read.segments && !journalled.isEmpty()) {
        // Cut short or garbled: what it still holds whole is weighed against the journal, and
        // whatever else it holds decides whether it goes beside the project.
        const DamagedDocument damaged =
            read.problem == TranscriptRead::Problem::Damaged ? DamagedDocument::readFile(path) : DamagedDocument{};
        plan.action = Action::Write;
        plan.segments = continues(journalled, damaged.segments) ? journalled : damaged.segments;
        plan.keepDocumentBeside = !damaged.onlyCutShort || holdsOtherText(damaged.texts, plan.segments);
        plan.journal = journalFate(plan.segments);
        return plan;
    }
    QList<Segment> found = read.segments ? std::move(*read.segments) : QList<Segment>();
    // The content decides, not the counts: a journal of fewer or emptier segments that does not
    // continue the document never replaces it.
    if (!journalled.isEmpty() && continues(journalled, found)) {
        plan.action = Action::Write;
        plan.segments = journalled;
    } else {
        plan.action = kept;
        plan.segments = std::move(found);
    }
    plan.journal = journalFate(plan.segments);
    return plan;
}

// The audio made whole and flushed, the journals and documents read: everything of a project's
// recovery that touches only its files. Safe on any thread.
ProjectFiles inspectFiles(const ProjectInfo& p, const QList<FileInfo>& rows, const QString& root) {
    ProjectFiles files;
    const QString wavPath = ProjectFileUtil::getAudioAbsolutePath(p, QStringLiteral("mono_wav"));
    files.wavFound = isProjectFile(wavPath, root);
    if (!files.wavFound) return files;
    files.wav = ProjectRecovery::repairWav(wavPath);
    if (!files.wav) return files;
    const QString opusPath = ProjectFileUtil::getAudioAbsolutePath(p, QStringLiteral("mono_opus"));
    files.opusFound = isProjectFile(opusPath, root);
    if (files.opusFound) repairOpusFile(opusPath, &files.opusError);
    // The audio is on the disk before the commit that lists it as a whole recording: a killed
    // recording leaves its last writes in the page cache, and the repair writes more.
    if (!FileUtil::syncFile(wavPath, &files.failure) ||
        (files.opusFound && !FileUtil::syncFile(opusPath, &files.failure)))
        return files;

    const QString kOriginal = QStringLiteral("ast_original"), kTranslation = QStringLiteral("ast_translation");
    // The journals stay until the project is complete: a journal exists when the recording had
    // live recognition.
    const QString transcriptJournal = ProjectFileUtil::getJournalPath(p, kOriginal);
    const QString translationJournal = ProjectFileUtil::getJournalPath(p, kTranslation);
    files.transcriptJournal = QFileInfo::exists(transcriptJournal);
    files.translation = p.scene == QStringLiteral("translation") || QFileInfo::exists(translationJournal);
    auto journal = [&files, &root](const QString& path) {
        if (!isProjectFile(path, root)) return TranscriptJournal::Contents{};
        TranscriptJournal::Contents contents = TranscriptJournal::readContents(path);
        const QString notice = contents.notice(path);
        if (!notice.isEmpty()) files.warnings << notice;
        return contents;
    };
    files.transcript = planDocument(p, root, kOriginal, rowOf(rows, kOriginal), journal(transcriptJournal));
    if (files.translation)
        files.translated = planDocument(p, root, kTranslation, rowOf(rows, kTranslation), journal(translationJournal));
    return files;
}

int addsRow(const DocumentPlan& plan) { return !plan.row && plan.action != DocumentPlan::Action::Keep ? 1 : 0; }

// Moves a document that cannot be read whole out of the way of the one written in its place, under
// a name no other file has; the recovery stops when it cannot.
void keepDocumentBeside(const ProjectInfo& p, const QString& path) {
    const QString kept = ProjectRecovery::keptDocumentPath(path);
    QString target = kept;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        if (n > 100) throw std::runtime_error(("no free name to keep " + path + " beside the project").toStdString());
        target = kept;
        target.insert(target.size() - 5, QStringLiteral(".%1").arg(n));  // "x.kept.2.json"
    }
    if (!QFile::rename(path, target))
        throw std::runtime_error(("cannot keep " + path + " beside the project as " + target).toStdString());
    LogUtil::warning(ProjectRecovery::kTag, QStringLiteral("Interrupted recording [id: %1]: its transcript document "
                                                           "could not be read whole and holds text the recovered "
                                                           "transcript lacks; kept as %2")
                                                .arg(p.id)
                                                .arg(target));
}

// Carries out a document's plan on the event loop: the journal's transcript written and the row
// stored or brought up to date.
void applyDocument(ProjectInfo& p, const QString& jsonType, DocumentPlan& plan) {
    switch (plan.action) {
    case DocumentPlan::Action::Keep: return;
    case DocumentPlan::Action::Record: ProjectFileUtil::initExistingJsonFile(p, jsonType); return;
    case DocumentPlan::Action::Write:
        if (plan.keepDocumentBeside)
            keepDocumentBeside(p, plan.row ? plan.row->filePath : ProjectFileUtil::getJsonAbsolutePath(p, jsonType));
        if (!plan.row) {
            ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, jsonType, plan.segments);
            return;
        }
        QString reason;
        if (!FileUtil::writeUtf8File(plan.row->filePath, Segment::encodeDocument(plan.segments), &reason))
            throw std::runtime_error(("cannot write " + plan.row->filePath + ": " + reason).toStdString());
        plan.row->size = FileUtil::getFileSize(plan.row->filePath).value_or(0);
        DatabaseUtil::updateFile(*plan.row);
        return;
    }
}

// A journal whose text is in the project's documents goes; one that holds text found nowhere else
// (or lines that could not be read) stays beside the project under a name of its own, so that
// nothing mistakes it for the journal of a recording under way. The change is made once the
// commit that completes the project is on the disk.
std::optional<FileChange> journalChange(const ProjectInfo& p, const QString& jsonType, DocumentPlan::Journal fate) {
    const QString path = ProjectFileUtil::getJournalPath(p, jsonType);
    if (!QFileInfo::exists(path)) return std::nullopt;
    switch (fate) {
    case DocumentPlan::Journal::Remove: return FileChange::remove(path);
    // Left as it was, under a name that says nobody read it.
    case DocumentPlan::Journal::LeaveAsItIs: return FileChange::move(path, ProjectRecovery::unreadJournalPath(path));
    case DocumentPlan::Journal::KeepBeside: return FileChange::move(path, ProjectRecovery::keptJournalPath(path));
    }
    return std::nullopt;
}

// Once the journals' changes are made: where each journal kept beside its project went.
void tellKeptJournals(int64_t projectId, const FileChangesOutcome& outcome) {
    for (qsizetype i = 0; i < outcome.changes.size(); ++i) {
        const FileChange& change = outcome.changes[i];
        if (change.kind != FileChange::Kind::Move) continue;
        const bool renamed = i < outcome.outcomes.size() && outcome.outcomes[i].succeeded();
        if (change.target == ProjectRecovery::unreadJournalPath(change.path)) {
            LogUtil::warning(ProjectRecovery::kTag,
                             QStringLiteral("Interrupted recording [id: %1]: its journal could not be read and its "
                                            "text was not recovered; kept as %2")
                                 .arg(projectId)
                                 .arg(renamed ? change.target : change.path));
            continue;
        }
        LogUtil::warning(ProjectRecovery::kTag,
                         QStringLiteral("Interrupted recording [id: %1]: its journal holds text the transcript "
                                        "lacks; kept as %2")
                             .arg(projectId)
                             .arg(renamed ? change.target : change.path));
    }
}

// What a save stores, in a save's order, from what the project's files hold; rows a save already
// stored are kept, and `complete` comes last, so a recovery cut short is finished at the next
// start. On the event loop. The journals' changes follow the commit that completes the project:
// before it returns, or, given `changed`, off the event loop (DatabaseUtil::commitThenChangeFiles)
// with their end added there.
std::optional<RecoveredProject> finishProject(ProjectInfo p, ProjectFiles files,
                                              QList<QFuture<void>>* changed = nullptr) {
    for (const QString& warning : files.warnings) LogUtil::warning(ProjectRecovery::kTag, warning);
    if (!files.opusError.isEmpty()) LogUtil::error(ProjectRecovery::kTag, files.opusError);
    if (!files.wavFound) return std::nullopt;
    if (!files.wav) {
        LogUtil::error(ProjectRecovery::kTag,
                       QStringLiteral("Interrupted recording [id: %1] left as it is: %2 is not a WAV recording")
                           .arg(p.id)
                           .arg(ProjectFileUtil::getAudioAbsolutePath(p, QStringLiteral("mono_wav"))));
        return std::nullopt;
    }
    if (!files.failure.isEmpty()) throw std::runtime_error(files.failure.toStdString());
    const QList<FileInfo> rows = DatabaseUtil::findByProjectInfoId(p.id);
    const QString kOriginal = QStringLiteral("ast_original"), kTranslation = QStringLiteral("ast_translation");
    const QList<Segment>& segments = files.transcript.segments;
    const bool recognised = files.transcriptJournal || !segments.isEmpty() || files.transcript.tooLarge;

    p.summary = recognised ? AstSegmentUtil::summaryOf(segments) : QStringLiteral("暂无转写");
    p.transProgress = 0;
    p.duration = files.wav->duration;
    RecoveredProject result{p.id, files.wav->duration, int(segments.size()), 0};
    if (!hasRow(rows, QStringLiteral("mono_wav"), {})) {
        ProjectFileUtil::initWavAudioFile(p, files.wav->duration);
        ++result.fileRows;
    }
    // Only files there are get a row: a row without its file would make every rename fail.
    if (files.opusFound && !hasRow(rows, QStringLiteral("mono_opus"), {})) {
        ProjectFileUtil::initOpusAudioFile(p, files.wav->duration);
        ++result.fileRows;
    }
    result.fileRows += addsRow(files.transcript);
    applyDocument(p, kOriginal, files.transcript);
    if (files.translation) {
        result.fileRows += addsRow(files.translated);
        applyDocument(p, kTranslation, files.translated);
    }
    p.complete = true;
    // The journals go next: the commit that makes the project complete reaches the disk first.
    QList<FileChange> journals;
    for (const auto& [jsonType, fate] :
         {std::pair{kOriginal, files.transcript.journal},
          std::pair{kTranslation, files.translation ? files.translated.journal : DocumentPlan::Journal::Remove}})
        if (std::optional<FileChange> change = journalChange(p, jsonType, fate)) journals << *change;
    auto complete = [&p, &journals] {
        DatabaseUtil::updateProject(p);
        return journals;
    };
    const int64_t id = p.id;
    if (changed)
        *changed << DatabaseUtil::commitThenChangeFiles(complete).done.then(
            QtFuture::Launch::Sync, [id](const FileChangesOutcome& outcome) { tellKeptJournals(id, outcome); });
    else
        tellKeptJournals(id, DatabaseUtil::commitThenChangeFilesNow(complete));
    LogUtil::info(ProjectRecovery::kTag,
                  QStringLiteral("Recovered interrupted recording [id: %1]: duration %2 ms, %3 transcript "
                                 "segments, %4 file rows added")
                      .arg(p.id)
                      .arg(result.duration)
                      .arg(result.segments)
                      .arg(result.fileRows));
    return result;
}

void countFailure(RecoveryFailures& failures, const QString& reason) {
    ++failures.projects;
    failures.diskFull = failures.diskFull || FileUtil::isDiskFull(reason);
}

// One incomplete project and the rows its save stored, read on the event loop for the worker.
struct Interrupted {
    ProjectInfo project;
    QList<FileInfo> rows;
    QString root;
};

QList<Interrupted> findInterrupted(RecoveryFailures& failures) {
    QList<ProjectInfo> incomplete;
    try {
        incomplete = DatabaseUtil::findIncompleteProjects();
    } catch (const std::exception& e) {
        LogUtil::error(ProjectRecovery::kTag, QStringLiteral("recoverInterruptedProjects failed: ") + e.what());
        countFailure(failures, QString::fromUtf8(e.what()));
    }
    QList<Interrupted> found;
    const QString root = FileUtil::getRealPath();
    for (const ProjectInfo& project : incomplete) {
        try {
            found.append({project, DatabaseUtil::findByProjectInfoId(project.id), root});
        } catch (const std::exception& e) {
            const QString reason = QString::fromUtf8(e.what());
            LogUtil::error(
                ProjectRecovery::kTag,
                QStringLiteral("Interrupted recording [id: %1] not recovered: %2").arg(project.id).arg(reason));
            countFailure(failures, reason);
        }
    }
    return found;
}

ProjectFiles inspectFilesCaught(const Interrupted& interrupted) {
    try {
        return inspectFiles(interrupted.project, interrupted.rows, interrupted.root);
    } catch (const std::exception& e) {
        ProjectFiles files;
        files.wavFound = true;
        files.wav = RepairedWav{};
        files.failure = QString::fromUtf8(e.what());
        return files;
    }
}

void finishCaught(const ProjectInfo& project, ProjectFiles files, RecoveryOutcome& outcome,
                  QList<QFuture<void>>* changed = nullptr) {
    try {
        if (auto r = finishProject(project, std::move(files), changed)) outcome.recovered << *r;
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        LogUtil::error(ProjectRecovery::kTag,
                       QStringLiteral("Interrupted recording [id: %1] not recovered: %2").arg(project.id).arg(reason));
        countFailure(outcome.failures, reason);
    }
}

}  // namespace

std::optional<RepairedWav> ProjectRecovery::repairWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) return std::nullopt;
    const QByteArray h = file.read(kHeaderSize);
    if (h.size() < kHeaderSize || std::memcmp(h.constData(), "RIFF", 4) != 0 ||
        std::memcmp(h.constData() + 8, "WAVE", 4) != 0 || std::memcmp(h.constData() + 12, "fmt ", 4) != 0 ||
        le32(h.constData() + 16) != 16 || le16(h.constData() + 20) != 1 ||
        std::memcmp(h.constData() + 36, "data", 4) != 0)
        return std::nullopt;
    const uint32_t channels = le16(h.constData() + 22), rate = le32(h.constData() + 24);
    const uint32_t bits = le16(h.constData() + 34);
    const uint32_t frame = channels * (bits / 8);
    if (channels == 0 || rate == 0 || bits == 0 || bits % 8 != 0) return std::nullopt;
    // Whole frames only, and never more than the 32-bit length field can say.
    qint64 data = file.size() - kHeaderSize;
    data = std::min<qint64>(data, std::numeric_limits<uint32_t>::max() - 36);
    data -= data % frame;
    if (file.size() != kHeaderSize + data && !file.resize(kHeaderSize + data)) return std::nullopt;
    if (!file.seek(4) || file.write(toLe32(uint32_t(36 + data))) != 4) return std::nullopt;
    if (!file.seek(40) || file.write(toLe32(uint32_t(data))) != 4) return std::nullopt;
    if (!file.flush()) return std::nullopt;
    const uint64_t bytesPerSecond = uint64_t(rate) * frame;
    return RepairedWav{uint32_t(data), int64_t(uint64_t(data) / bytesPerSecond * 1000)};
}

QString ProjectRecovery::keptJournalPath(const QString& journalPath) {
    QString kept = journalPath;
    if (kept.endsWith(QLatin1String(".journal"))) kept.chop(8);
    return kept + QStringLiteral(".kept.journal");
}

QString ProjectRecovery::unreadJournalPath(const QString& journalPath) {
    QString unread = journalPath;
    if (unread.endsWith(QLatin1String(".journal"))) unread.chop(8);
    return unread + QStringLiteral(".unread.journal");
}

bool ProjectRecovery::transcriptNotRecovered(const ProjectInfo& project) {
    // Looked for by its ending: a renamed project keeps the journal under its former name.
    if (project.path.isEmpty()) return false;
    return !QDir(project.path)
                .entryList({QStringLiteral("*_ast_original.unread.journal")}, QDir::Files | QDir::Hidden)
                .isEmpty();
}

QString ProjectRecovery::keptDocumentPath(const QString& documentPath) {
    QString kept = documentPath;
    if (kept.endsWith(QLatin1String(".json"))) kept.chop(5);
    return kept + QStringLiteral(".kept.json");
}

std::optional<int64_t> ProjectRecovery::repairOpus(const QString& path) {
    QString error;
    const std::optional<int64_t> records = repairOpusFile(path, &error);
    if (!error.isEmpty()) LogUtil::error(kTag, error);
    return records;
}

std::optional<RecoveredProject> ProjectRecovery::recover(ProjectInfo p) {
    return finishProject(p, inspectFiles(p, DatabaseUtil::findByProjectInfoId(p.id), FileUtil::getRealPath()));
}

QList<RecoveredProject> ProjectRecovery::recoverInterruptedProjects(RecoveryFailures* failures) {
    RecoveryOutcome outcome;
    for (const Interrupted& interrupted : findInterrupted(outcome.failures))
        finishCaught(interrupted.project, inspectFilesCaught(interrupted), outcome);
    if (failures) *failures = outcome.failures;
    return outcome.recovered;
}

QFuture<RecoveryOutcome> ProjectRecovery::recoverInterruptedProjectsInBackground() {
    auto outcome = std::make_shared<RecoveryOutcome>();
    auto promise = std::make_shared<QPromise<RecoveryOutcome>>();
    promise->start();
    QFuture<RecoveryOutcome> future = promise->future();
    const QList<Interrupted> interrupted = findInterrupted(outcome->failures);
    auto found = std::make_shared<QList<ProjectFiles>>();
    WorkerThread::start(
        QStringLiteral("project recovery"),
        [interrupted, found] {
            for (const Interrupted& project : interrupted) found->append(inspectFilesCaught(project));
        },
        [interrupted, found, outcome, promise] {
            // A worker ended early (the program ending) leaves its projects for the next start.
            QList<QFuture<void>> changed;
            for (qsizetype i = 0; i < interrupted.size() && i < found->size(); ++i)
                finishCaught(interrupted[i].project, std::move((*found)[i]), *outcome, &changed);
            // Finished once the journals' changes are made too.
            if (changed.isEmpty()) changed << QtFuture::makeReadyFuture();
            QtFuture::whenAll(changed.begin(), changed.end())
                .then(QtFuture::Launch::Sync, [outcome, promise](const QList<QFuture<void>>&) {
                    promise->addResult(std::move(*outcome));
                    promise->finish();
                });
        });
    return future;
}

}  // namespace app
