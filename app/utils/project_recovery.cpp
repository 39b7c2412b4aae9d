#include "project_recovery.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <limits>

#include "database_util.h"
#include "file_util.h"
#include "log_util.h"
#include "models/cbb/ast_segment_util.h"
#include "project_file_util.h"
#include "transcript_journal.h"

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

// A regular file of ours: not a link, inside the project root.
bool isProjectFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink() &&
           FileUtil::isInsideFolder(path, FileUtil::getRealPath());
}

bool hasRow(const QList<FileInfo>& rows, const QString& audioType, const QString& jsonType) {
    for (const FileInfo& row : rows)
        if (jsonType.isEmpty() ? row.audioType == audioType : row.jsonType == jsonType) return true;
    return false;
}

// The segments of the transcript document that a save stored with its row; none when the file is
// missing or unreadable.
QList<Segment> storedTranscript(const QList<FileInfo>& rows) {
    for (const FileInfo& row : rows)
        if (row.jsonType == QStringLiteral("ast_original"))
            return isProjectFile(row.filePath) ? FileUtil::readJsonFile(row.filePath) : QList<Segment>();
    return {};
}

// The transcript a document of `jsonType` that has no row ends with. A power cut can take back
// the last commits of a save whose documents are on the disk and whose journals are gone, so a
// document found there stays unless its journal holds more segments; one that does not parse
// counts as none, and is kept rather than replaced by an empty journal.
struct RowlessDocument {
    QList<Segment> segments;
    bool onDisk = false;  // the document on the disk is kept as it is
};

RowlessDocument rowlessDocument(const ProjectInfo& p, const QString& jsonType, const QList<Segment>& journalled) {
    const QString path = ProjectFileUtil::getJsonAbsolutePath(p, jsonType);
    if (!isProjectFile(path)) return {journalled, false};
    QList<Segment> found = FileUtil::readJsonFile(path);
    if (found.size() < journalled.size()) return {journalled, false};
    return {std::move(found), true};
}

// Records the document that is kept on the disk, or writes it from the journal and records it.
void recordDocument(ProjectInfo& p, const QString& jsonType, const RowlessDocument& document) {
    if (document.onDisk)
        ProjectFileUtil::initExistingJsonFile(p, jsonType);
    else
        ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, jsonType, document.segments);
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

std::optional<int64_t> ProjectRecovery::repairOpus(const QString& path) {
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
    if (at != bytes.size() && !file.resize(at)) LogUtil::error(kTag, "cannot cut the torn end of " + path);
    return records;
}

std::optional<RecoveredProject> ProjectRecovery::recover(ProjectInfo p) {
    const QString wavPath = ProjectFileUtil::getAudioAbsolutePath(p, QStringLiteral("mono_wav"));
    if (!isProjectFile(wavPath)) return std::nullopt;
    const std::optional<RepairedWav> wav = repairWav(wavPath);
    if (!wav) {
        LogUtil::error(kTag, QStringLiteral("Interrupted recording [id: %1] left as it is: %2 is not a WAV recording")
                                 .arg(p.id)
                                 .arg(wavPath));
        return std::nullopt;
    }
    const QString opusPath = ProjectFileUtil::getAudioAbsolutePath(p, QStringLiteral("mono_opus"));
    if (isProjectFile(opusPath)) repairOpus(opusPath);

    // What a save stores, in a save's order; rows a save already stored are kept as they are,
    // and `complete` comes last, so a recovery cut short is finished at the next start.
    const QList<FileInfo> rows = DatabaseUtil::findByProjectInfoId(p.id);
    const QString kOriginal = QStringLiteral("ast_original"), kTranslation = QStringLiteral("ast_translation");
    const bool hasTranscriptRow = hasRow(rows, {}, kOriginal);
    // The journals stay until the project is complete: a journal exists when the recording had
    // live recognition.
    const QString transcriptJournal = ProjectFileUtil::getJournalPath(p, kOriginal);
    const QString translationJournal = ProjectFileUtil::getJournalPath(p, kTranslation);
    const bool translation = p.scene == QStringLiteral("translation") || QFileInfo::exists(translationJournal);
    const QList<Segment> journalled =
        isProjectFile(transcriptJournal) ? TranscriptJournal::read(transcriptJournal) : QList<Segment>();
    const QList<Segment> translated =
        isProjectFile(translationJournal) ? TranscriptJournal::read(translationJournal) : QList<Segment>();
    // The summary comes from the transcript the project keeps: the document a save stored with
    // its row (its journal when that document reads as empty), else the document on the disk or
    // the journal, whichever holds more.
    const RowlessDocument transcript = hasTranscriptRow ? RowlessDocument{} : rowlessDocument(p, kOriginal, journalled);
    const QList<Segment> stored = hasTranscriptRow ? storedTranscript(rows) : transcript.segments;
    const QList<Segment>& segments = hasTranscriptRow && stored.isEmpty() ? journalled : stored;
    const bool recognised = QFileInfo::exists(transcriptJournal) || !segments.isEmpty();

    p.summary = recognised ? AstSegmentUtil::summaryOf(segments) : QStringLiteral("暂无转写");
    p.transProgress = 0;
    p.duration = wav->duration;
    RecoveredProject result{p.id, wav->duration, int(segments.size()), 0};
    if (!hasRow(rows, QStringLiteral("mono_wav"), {})) {
        ProjectFileUtil::initWavAudioFile(p, wav->duration);
        ++result.fileRows;
    }
    if (!hasRow(rows, QStringLiteral("mono_opus"), {})) {
        ProjectFileUtil::initOpusAudioFile(p, wav->duration);
        ++result.fileRows;
    }
    if (!hasTranscriptRow) {
        recordDocument(p, kOriginal, transcript);
        ++result.fileRows;
    }
    if (translation && !hasRow(rows, {}, kTranslation)) {
        recordDocument(p, kTranslation, rowlessDocument(p, kTranslation, translated));
        ++result.fileRows;
    }
    p.complete = true;
    // The journals go next: the commit that makes the project complete reaches the disk first.
    DatabaseUtil::updateProjectDurably(p);
    QFile::remove(transcriptJournal);
    QFile::remove(translationJournal);
    LogUtil::info(kTag, QStringLiteral("Recovered interrupted recording [id: %1]: duration %2 ms, %3 transcript "
                                       "segments, %4 file rows added")
                            .arg(p.id)
                            .arg(result.duration)
                            .arg(result.segments)
                            .arg(result.fileRows));
    return result;
}

QList<RecoveredProject> ProjectRecovery::recoverInterruptedProjects(RecoveryFailures* failures) {
    QList<RecoveredProject> recovered;
    RecoveryFailures failed;
    auto count = [&failed](const QString& reason) {
        ++failed.projects;
        failed.diskFull = failed.diskFull || FileUtil::isDiskFull(reason);
    };
    QList<ProjectInfo> incomplete;
    try {
        incomplete = DatabaseUtil::findIncompleteProjects();
    } catch (const std::exception& e) {
        LogUtil::error(kTag, QStringLiteral("recoverInterruptedProjects failed: ") + e.what());
        count(QString::fromUtf8(e.what()));
    }
    for (const ProjectInfo& project : incomplete) {
        try {
            if (auto r = recover(project)) recovered << *r;
        } catch (const std::exception& e) {
            const QString reason = QString::fromUtf8(e.what());
            LogUtil::error(
                kTag, QStringLiteral("Interrupted recording [id: %1] not recovered: %2").arg(project.id).arg(reason));
            count(reason);
        }
    }
    if (failures) *failures = failed;
    return recovered;
}

}  // namespace app
