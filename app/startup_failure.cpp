/*
 * Builds the start-up failure screen's texts from the failed step's reason and, when the database
 * step failed, SQLite's result code. The constructor sorts the failure into one of four kinds and
 * takes that kind's problem and advice from the current localization. logText joins the same texts
 * for the log, and quit ends the event loop.
 */
#include "startup_failure.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include "l10n/app_localizations.h"

namespace app {

StartupFailure::Kind StartupFailure::kindOfSqliteCode(int code) {
    // Masking keeps the primary code of an extended one: 517, a busy snapshot, gives 517 & 0xff =
    // 5, SQLITE_BUSY, so it counts as locked.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return Kind::DatabaseDamaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Kind::DatabaseLocked;
    default: return Kind::DatabaseUnavailable;
    }
}

StartupFailure::StartupFailure(const QString& reason, const std::optional<DatabaseUtil::OpenFailure>& database,
                               QObject* parent)
    : QObject(parent) {
    const AppLocalizations& texts = AppLocalizations::current();
    // Without a database failure the kind is StepFailed and file stays empty.
    kind = database ? kindOfSqliteCode(database->sqliteCode) : Kind::StepFailed;
    title = texts.startupFailedTitle;
    fileLabel = texts.startupFileLabel;
    detailLabel = texts.startupDetailLabel;
    logLabel = texts.startupLogLabel;
    quitText = texts.startupQuit;
    detail = reason;
    if (database) file = database->file;
    switch (kind) {
    case Kind::DatabaseDamaged:
        problem = texts.startupDatabaseDamaged;
        advice = texts.startupDatabaseDamagedAdvice;
        break;
    case Kind::DatabaseLocked:
        problem = texts.startupDatabaseLocked;
        advice = texts.startupDatabaseLockedAdvice;
        break;
    case Kind::DatabaseUnavailable:
        problem = texts.startupDatabaseUnavailable;
        advice = texts.startupDatabaseUnavailableAdvice;
        break;
    case Kind::StepFailed:
        problem = texts.startupStepFailed;
        advice = texts.startupStepFailedAdvice;
        break;
    }
}

QString StartupFailure::logText() const {
    QStringList lines = {"start-up failed: " + problem};
    if (!file.isEmpty()) lines << fileLabel + " " + file;
    lines << advice << detailLabel + " " + detail;
    return lines.join('\n');
}

void StartupFailure::quit() { QCoreApplication::exit(2); }

}  // namespace app
