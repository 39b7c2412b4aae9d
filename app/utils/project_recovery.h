#pragma once
// Recordings cut short (the program killed, a power cut, a save that failed half-way) leave an
// incomplete project whose WAV and Opus files hold the audio up to the moment they stopped and
// whose transcript lives in the journals beside them until the project is complete. At start each
// such project whose WAV file exists is finished as a save would have finished it: the WAV header
// patched to the samples present, the Opus file cut after its last whole record, the file rows
// the project lacks for the files it has, the duration from the WAV, the transcript (the document
// on the disk, with or without its row; the journal's only where the document is missing,
// unreadable or empty, or where the journal continues it: the same segments, the last perhaps
// revised since as the live stream revises it, and more), the summary of the transcript, and
// complete. A document that cannot be read whole gives way to the journal, or to the segments it
// still holds whole where those hold more; when it holds text the new document lacks, it stays
// beside the project (keptDocumentPath) and the log says so. The audio and the documents are on
// the disk before the commit that marks the project complete, and the journals go after it, but
// for one that holds text the transcript lacks: that one stays beside the project
// (keptJournalPath) and the log says so. A document or journal larger than the detail screens read
// (TranscriptReader::kMaxBytes) is kept as it is, never read; such a journal goes under a name
// that says so (unreadJournalPath), no empty document stands in for it, and the list and the
// detail screen say that the transcript was not recovered (transcriptNotRecovered).
#include <QFuture>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "models/project_info.h"

namespace app {

struct RecoveredProject {
    int64_t projectId = 0;
    int64_t duration = 0;  // milliseconds, whole seconds as a save stores it
    int segments = 0;      // segments of the transcript the project keeps
    int fileRows = 0;      // file rows added
};

// What a start could not finish: the projects it left as they were for the next start.
struct RecoveryFailures {
    int projects = 0;       // projects whose recovery failed (the listing's failure counts as one)
    bool diskFull = false;  // a failure said the disk is full
};

// What the start's recovery did.
struct RecoveryOutcome {
    QList<RecoveredProject> recovered;
    RecoveryFailures failures;
};

struct RepairedWav {
    uint32_t dataLength = 0;  // sample bytes the file holds
    int64_t duration = 0;     // milliseconds, whole seconds
};

class ProjectRecovery {
public:
    static constexpr const char* kTag = "projectRecovery";

    // Every incomplete project whose WAV file exists, of any user; the others stay as they are.
    // Never throws: a project whose recovery fails is logged, counted in `failures` and left with
    // its files and journals for the next start.
    static QList<RecoveredProject> recoverInterruptedProjects(RecoveryFailures* failures = nullptr);
    // The same for the start: the projects' files (the audio's repair and flush, the journals,
    // the documents) are read on a worker, so the event loop goes on meanwhile; the database, the
    // documents written from journals and the log stay on the event loop. The future, finished on
    // the event loop, never fails.
    static QFuture<RecoveryOutcome> recoverInterruptedProjectsInBackground();
    // One project; nothing when its WAV file is missing or is not a recording's WAV file.
    static std::optional<RecoveredProject> recover(ProjectInfo project);

    // Patches the header of a 16-bit PCM WAV file to the whole sample frames it holds and cuts a
    // torn last frame. Nothing, and the file untouched, when it is not such a file.
    static std::optional<RepairedWav> repairWav(const QString& path);
    // Where a journal whose text the transcript lacks is kept: "x_ast_original.kept.journal".
    static QString keptJournalPath(const QString& journalPath);
    // Where a journal a start could not read (too large, or refused by the system) is kept:
    // "x_ast_original.unread.journal".
    static QString unreadJournalPath(const QString& journalPath);
    // True when the project's folder holds the transcript journal a start could not read: its
    // transcript was not recovered, whatever else the project holds.
    static bool transcriptNotRecovered(const ProjectInfo& project);
    // Where a document that cannot be read whole is kept when it holds text the recovered
    // transcript lacks: "x_ast_original.kept.json".
    static QString keptDocumentPath(const QString& documentPath);
    // Cuts an Opus packet file after its last whole record; gives the records it keeps, or
    // nothing when the file is missing.
    static std::optional<int64_t> repairOpus(const QString& path);
};

}  // namespace app
