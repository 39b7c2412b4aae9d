#pragma once
// The final segments of a live transcript, appended to a file beside the recording as they
// arrive, so a recording cut short by a crash or a power cut still has its transcript. Each change
// is one line {"i": index in the saved list, "segment": the segment}: an index equal to the list's
// length appends, a smaller one replaces (closing a paragraph rewrites the last segment). Partial
// segments are not kept.
#include <QList>
#include <QString>
#include <QStringList>

#include "models/struct/segment.h"

namespace app {

class TranscriptJournal {
public:
    TranscriptJournal() = default;
    ~TranscriptJournal();
    TranscriptJournal(const TranscriptJournal&) = delete;
    TranscriptJournal& operator=(const TranscriptJournal&) = delete;

    // Starts an empty journal at the path, readable by the owner only; a symbolic link there is
    // refused. False (logged) when it cannot be made: the recording goes on without one.
    bool open(const QString& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();
    // Appends what became final, or changed while final, in the saved list since the last call.
    void update(const QList<Segment>& saved);

    // The segments a journal holds; a last line cut short by the crash is left out. An empty list
    // when the file is missing or unreadable. Lines that cannot be used are skipped and logged, or,
    // on a worker, described in `skipped` for the event loop to log.
    static QList<Segment> read(const QString& path, QStringList* skipped = nullptr);

private:
    int fd_ = -1;
    QString path_;
    qsizetype written_ = 0;  // list entries the journal holds
    QByteArray lastLine_;    // the line of entry written_ - 1
};

}  // namespace app
