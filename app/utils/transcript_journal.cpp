#include "transcript_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib_account_api/depth_limited_json.h"
#include "log_util.h"

namespace app {
namespace {

const QString kTranscriptJournalTag = QStringLiteral("transcriptJournal");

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
    if (fd_ < 0) return;
    // Entries before the last written one never change: only a partial last entry is replaced.
    for (qsizetype i = std::max<qsizetype>(written_ - 1, 0); i < saved.size(); ++i) {
        if (!saved[i].attributes.isFinal) break;
        nlohmann::ordered_json entry;
        entry["i"] = i;
        entry["segment"] = saved[i].toJson();
        QByteArray line = QByteArray::fromStdString(entry.dump());
        if (i == written_ - 1 && line == lastLine_) continue;
        // One write per line: a kill leaves whole lines, at worst a cut last one.
        if (!appendAll(fd_, line + '\n')) {
            LogUtil::error(kTranscriptJournalTag, "cannot write the transcript journal " + path_ + ": " +
                                                      QString::fromLocal8Bit(strerror(errno)));
            close();
            return;
        }
        lastLine_ = line;
        written_ = std::max(written_, i + 1);
    }
}

QList<Segment> TranscriptJournal::read(const QString& path, QStringList* skipped) {
    auto skip = [skipped](const QString& why) {
        if (skipped)
            *skipped << why;
        else
            LogUtil::warning(kTranscriptJournalTag, why);
    };
    QList<Segment> list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return list;
    const QByteArray bytes = file.readAll();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) break;  // cut short by the crash
        const QByteArray line = bytes.mid(at, end - at);
        at = end + 1;
        try {
            QString unreadable;
            const auto entry = account::DepthLimitedJson::parse(line, &unreadable);
            if (entry.is_discarded()) throw std::runtime_error(unreadable.toStdString());
            const int64_t i = entry.at("i").get<int64_t>();
            Segment segment = Segment::fromJson(entry.at("segment"));
            if (i == list.size())
                list.append(std::move(segment));
            else if (i >= 0 && i < list.size())
                list[i] = std::move(segment);
            else
                skip(QStringLiteral("journal entry %1 skipped in %2").arg(i).arg(path));
        } catch (const std::exception& e) {
            skip("unreadable journal line skipped in " + path + ": " + QString::fromUtf8(e.what()));
        }
    }
    return list;
}

}  // namespace app
