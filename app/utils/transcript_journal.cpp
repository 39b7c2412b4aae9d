/*
 * Keeps the final segments of a transcript as JSON lines in an append-only file and reads them
 * back. open truncates the file. Each update then walks the saved list from the last entry
 * written, carrying its place between calls in written_ and lastLine_. readContents parses the
 * file line by line with parseLine, rebuilds the list by each entry's index and counts the lines
 * it cannot use; notice and read turn that into one log line and a list.
 */
#include "transcript_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "lib_account_api/depth_limited_json.h"
#include "log_util.h"

namespace app {
namespace {

const QString kTranscriptJournalTag = QStringLiteral("transcriptJournal");

// Loops because write may take only part of the buffer. An interrupted call is retried; an error
// or a zero-byte write gives false, leaving errno for the caller's log.
bool appendAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

TranscriptJournal::~TranscriptJournal() { close(); }

bool TranscriptJournal::open(const QString& path) {
    // Closing first keeps a second open from leaking the old descriptor. The counters reset
    // because O_TRUNC empties the file, so the next update starts at entry 0.
    close();
    path_ = path;
    written_ = 0;
    lastLine_.clear();
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                 0600);
    if (fd_ < 0) {
        LogUtil::error(kTranscriptJournalTag,
                       "cannot open the transcript journal " + path + ": " + QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::fchmod(fd_, 0600);
    return true;
}

void TranscriptJournal::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TranscriptJournal::update(const QList<Segment>& saved) {
    // After a failed open or a failed write the journal is closed, and every later call returns
    // here.
    if (fd_ < 0) return;
    // Entries before the last written one never change: only a partial last entry is replaced.
    for (qsizetype i = std::max<qsizetype>(written_ - 1, 0); i < saved.size(); ++i) {
        // Stops at the first segment that is not final, so the file always covers a prefix of the
        // list and the reader's rule that an index equal to the list's length appends keeps
        // holding.
        if (!saved[i].attributes.isFinal) break;
        nlohmann::ordered_json entry;
        entry["i"] = i;
        entry["segment"] = saved[i].toJson();
        QByteArray line = QByteArray::fromStdString(entry.dump());
        // Example: written_ is 3 and five segments are final. Entry 2 is rebuilt and skipped when
        // it equals lastLine_; entries 3 and 4 are appended, and written_ ends at 5.
        if (i == written_ - 1 && line == lastLine_) continue;
        // One write per line: a kill leaves whole lines, at worst a cut last one.
        if (!appendAll(fd_, line + '\n')) {
            LogUtil::error(kTranscriptJournalTag, "cannot write the transcript journal " + path_ + ": " +
                                                      QString::fromLocal8Bit(strerror(errno)));
            close();
            return;
        }
        lastLine_ = line;
        // Rewriting the last entry leaves the count unchanged; only an appended entry raises it.
        written_ = std::max(written_, i + 1);
    }
}

// A parse failure throws runtime_error with the reader's reason. A missing key or a wrong type
// throws from nlohmann's at or get, and readContents catches both as std::exception.
TranscriptJournal::Entry TranscriptJournal::parseLine(QByteArrayView line) {
    QString unreadable;
    const auto entry = account::DepthLimitedJson::parse(line.begin(), line.end(), &unreadable);
    if (entry.is_discarded()) throw std::runtime_error(unreadable.toStdString());
    return {entry.at("i").get<int64_t>(), Segment::fromJson(entry.at("segment"))};
}

TranscriptJournal::Contents TranscriptJournal::readContents(const QString& path) {
    Contents contents;
    // Counts every unusable line but keeps only the first reason.
    auto skip = [&contents](const QString& why) {
        if (contents.skippedLines++ == 0) contents.firstSkipped = why;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        contents.unreadable = file.exists();  // a missing journal is an empty one
        return contents;
    }
    // Checked before reading, so an oversized file costs no memory.
    if (file.size() > kMaxBytes) {
        contents.tooLarge = true;
        return contents;
    }
    // Line by line: a garbled journal costs no more memory than the lines it holds.
    constexpr qint64 kBlock = 256 * 1024;
    QByteArray pending;
    qint64 total = 0;
    while (true) {
        const QByteArray block = file.read(kBlock);
        if (block.isEmpty()) {
            if (file.error() != QFileDevice::NoError) contents.unreadable = true;
            break;
        }
        total += block.size();
        if (total > kMaxBytes) {  // it grew while it was read
            // Starts over so that nothing from a file past the bound is returned.
            contents = Contents{};
            contents.tooLarge = true;
            return contents;
        }
        // Only the new block can hold the end of the line under way.
        const qsizetype inBlock = block.indexOf('\n');
        pending += block;
        if (inBlock < 0) continue;
        // pending held no line break before this block, since complete lines are removed, so the
        // block's first break is mapped to pending's offsets. Example: pending "abc" and block
        // "de\nf" give inBlock 2 and a pending of 7 bytes, so end is 7 - 4 + 2 = 5. The line is
        // "abcde", and "f" waits for the next block.
        qsizetype end = pending.size() - block.size() + inBlock;
        qsizetype at = 0;
        for (; end >= 0; at = end + 1, end = pending.indexOf('\n', at)) {
            try {
                Entry entry = parseLine(QByteArrayView(pending).sliced(at, end - at));
                QList<Segment>& list = contents.segments;
                // An index equal to the length appends and a smaller non-negative one replaces; a
                // negative index, or one past a gap, is skipped.
                if (entry.index == list.size())
                    list.append(std::move(entry.segment));
                else if (entry.index >= 0 && entry.index < list.size())
                    list[entry.index] = std::move(entry.segment);
                else
                    skip(QStringLiteral("entry %1 out of order").arg(entry.index));
            } catch (const std::exception& e) {
                skip(QString::fromUtf8(e.what()));
            }
        }
        pending.remove(0, at);
    }
    // What is left after the last line break is a line cut short by the crash.
    return contents;
}

QString TranscriptJournal::Contents::notice(const QString& path) const {
    // tooLarge outranks unreadable, and either one hides the skipped-line count.
    if (tooLarge) return QStringLiteral("journal %1 is larger than %2 bytes: not read").arg(path).arg(kMaxBytes);
    if (unreadable) return QStringLiteral("journal %1 could not be read to its end").arg(path);
    if (skippedLines == 0) return {};
    return QStringLiteral("%1 unreadable journal lines skipped in %2 (the first: %3)")
        .arg(skippedLines)
        .arg(path, firstSkipped);
}

QList<Segment> TranscriptJournal::read(const QString& path) {
    Contents contents = readContents(path);
    const QString notice = contents.notice(path);
    if (!notice.isEmpty()) LogUtil::warning(kTranscriptJournalTag, notice);
    // A journal that could not be read to its end still gives the segments parsed before the
    // failure.
    return contents.tooLarge ? QList<Segment>() : std::move(contents.segments);
}

}  // namespace app
