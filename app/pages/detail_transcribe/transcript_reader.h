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

#include <memory>

#include "components/trans_view/trans_view_state.h"
#include "models/struct/segment.h"
#include "pages/detail_transcribe/segment_timeline.h"

namespace app {

struct TranscriptRead {
    enum class Problem { None, Unreadable, TooLarge, Damaged };
    std::optional<QList<Segment>> segments;  // none when the file could not be shown
    Problem problem = Problem::None;
    QString logLine;  // why, for the log
    // Made from the segments on the worker too, so that the event loop only takes them over:
    // which segment plays when, and the list as the screen's view shows it with its paragraphs.
    SegmentTimeline timeline;
    StoredSegments shown;
};

class TranscriptReader {
public:
    // Documents above this size are refused unread: reading one takes about a second per 25 MB
    // and memory six times its size.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    // How a view shows a document's segments, prepared on the worker.
    using Prepare = StoredSegments (*)(QList<Segment>);
    struct Request {
        QString path;
        Prepare prepare = nullptr;
    };

    // Reads the files in their order on a worker and prepares what the screen shows of each; the
    // future gives one result per file, the caller's to move from. A stop asked through `worker`
    // leaves the files not yet read unread (their results empty).
    static QFuture<std::shared_ptr<QList<TranscriptRead>>> read(QList<Request> requests,
                                                                QPointer<QThread>* worker = nullptr);
    // One file, on the calling thread.
    static TranscriptRead readFile(const QString& path);
    // True when the file's size is above the bound: it would be refused unread.
    static bool isTooLarge(const QString& path);
    // What the screen says about a file that could not be shown; empty for none.
    static QString problemText(TranscriptRead::Problem problem);
};

}  // namespace app
