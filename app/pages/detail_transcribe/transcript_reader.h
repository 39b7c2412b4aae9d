#pragma once
// Reads the stored transcripts of a detail screen on a worker thread: a long meeting's document
// takes seconds to read and parse, and the window must keep drawing meanwhile. The worker gets
// the paths as values and hands back one plain result per path; it touches nothing else.
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <optional>

#include "models/struct/segment.h"

namespace app {

struct TranscriptRead {
    enum class Problem { None, Unreadable, TooLarge, Damaged };
    std::optional<QList<Segment>> segments;  // none when the file could not be shown
    Problem problem = Problem::None;
    QString logLine;  // why, for the log
};

class TranscriptReader {
public:
    // Documents above this size are refused unread: reading one takes about a second per 25 MB
    // and memory six times its size.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    // Reads the files in their order on a worker; the future gives one result per path. A stop
    // asked through `worker` leaves the files not yet read unread (their results empty).
    static QFuture<QList<TranscriptRead>> read(QStringList paths, QPointer<QThread>* worker = nullptr);
    // One file, on the calling thread.
    static TranscriptRead readFile(const QString& path);
    // What the screen says about a file that could not be shown; empty for none.
    static QString problemText(TranscriptRead::Problem problem);
};

}  // namespace app
