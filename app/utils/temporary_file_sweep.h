#pragma once
// Leftovers of writes cut off half-way. FileUtil::replaceFile writes through a temporary file
// named ".saving-XXXXXX" beside its target; a process killed before the rename (kill -9, a crash,
// a power cut) leaves it there for good. Each start sweeps the program's own folders of them on a
// worker, since a project library can hold thousands of project folders. A user's export folder
// is never swept.
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

namespace app {

struct SweepRoot {
    QString folder;  // absolute
    int depth = 0;   // levels of sub-folders looked into below it
};

struct SweepResult {
    QStringList removed;
    QStringList failures;  // "<path>: <reason>"
    int foldersRead = 0;
};

class TemporaryFileSweep {
public:
    // The preferences folder; the support folder with "database", "logs" and "audio"; the project
    // tree "file" down to the project folders (file/yyyy/MM/dd/<project>). Empty or relative
    // folders are left out.
    static QList<SweepRoot> ownFolders(const QString& preferencesFolder, const QString& supportFolder);
    // Removes from each root, and from its sub-folders down to its depth, every regular file named
    // like replaceFile's temporary files that was last written before `beforeMs` (milliseconds
    // since the epoch). Links are never followed below a root.
    // Safe on any thread; on a worker asked to stop (WorkerThread::stop) it ends after the folder
    // under way.
    static SweepResult sweep(const QList<SweepRoot>& roots, qint64 beforeMs);
    // True for ".saving-" followed by six ASCII letters or digits.
    static bool isTemporaryName(const char* name);
    // Sweeps ownFolders of the open preferences and the preference "supportPath" on a worker, with
    // this moment as the bound: a write of this run is never taken for a leftover. What it removed
    // or could not remove is logged on the event loop. The program's end stops and awaits it.
    static QFuture<SweepResult> startAtLaunch();
};

}  // namespace app
