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

    // A journal larger than this (a detail screen's bound on a transcript) is never read.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

    // What a journal holds, read line by line; safe on any thread.
    struct Contents {
        QList<Segment> segments;
        qint64 skippedLines = 0;  // lines that could not be used
        QString firstSkipped;     // why the first of them was skipped
        bool tooLarge = false;    // above kMaxBytes: not read, left as it is
        bool unreadable = false;  // the system refused to read it (to its end); a missing one is empty
        // One line for the log about the skipped lines or the size; empty when there is none.
        QString notice(const QString& path) const;
    };
    // The segments a journal holds; a last line cut short by the crash is left out. Nothing is
    // read from a file above kMaxBytes.
    static Contents readContents(const QString& path);
    // The same on the event loop: the segments (as far as they could be read), an empty list when
    // the file is missing or too large, with the notice logged once.
    static QList<Segment> read(const QString& path);

private:
    struct Entry {
        int64_t index = 0;
        Segment segment;
    };
    // One line of the journal; throws when it is no entry.
    static Entry parseLine(QByteArrayView line);

    int fd_ = -1;
    QString path_;
    qsizetype written_ = 0;  // list entries the journal holds
    QByteArray lastLine_;    // the line of entry written_ - 1
};

}  // namespace app
