/*
 * Reads transcript files off the event loop. read() runs every request on a named worker thread,
 * and for each file readFile() checks the size, reads at most one byte past kMaxBytes, repairs
 * invalid UTF-8 and decodes the segments. The worker then builds the SegmentTimeline and the
 * request's prepared view. Results come back through one future as a list in request order, and
 * problemText turns a read's problem into the message shown.
 */
#include "transcript_reader.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <memory>

#include "l10n/app_localizations.h"
#include "utils/worker_thread.h"

namespace app {

bool TranscriptReader::isTooLarge(const QString& path) {
    const QFileInfo info(path);
    // A missing path or a directory is not too large; the open in readFile then reports it.
    return info.isFile() && info.size() > kMaxBytes;
}

TranscriptRead TranscriptReader::readFile(const QString& path) {
    TranscriptRead result;
    auto tooLarge = [&](qint64 size) {
        result.problem = TranscriptRead::Problem::TooLarge;
        result.logLine = QStringLiteral("transcript too large: %1, %2 bytes").arg(path).arg(size);
        return result;
    };
    // A file whose size is above the bound is refused without being opened.
    if (isTooLarge(path)) return tooLarge(QFileInfo(path).size());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.problem = TranscriptRead::Problem::Unreadable;
        result.logLine = QStringLiteral("transcript unreadable: ") + path;
        return result;
    }
    // One byte more than allowed still tells a document that grew meanwhile or whose size the file
    // system does not tell.
    QByteArray bytes = file.read(kMaxBytes + 1);
    // The size given is the file's size now, which may differ from the bytes read.
    if (bytes.size() > kMaxBytes) return tooLarge(file.size());
    if (file.error() != QFileDevice::NoError) {
        result.problem = TranscriptRead::Problem::Unreadable;
        result.logLine = QStringLiteral("transcript unreadable: ") + path + QStringLiteral(", ") + file.errorString();
        return result;
    }
    try {
        // Text that is not valid UTF-8 is decoded with replacement characters.
        if (!QByteArrayView(bytes).isValidUtf8()) bytes = QString::fromUtf8(bytes).toUtf8();
        result.segments = Segment::decodeDocument(bytes);
    } catch (const std::exception& e) {
        result.problem = TranscriptRead::Problem::Damaged;
        result.logLine = QStringLiteral("transcript damaged: ") + QString::fromUtf8(e.what());
    }
    return result;
}

QString TranscriptReader::problemText(TranscriptRead::Problem problem) {
    switch (problem) {
    case TranscriptRead::Problem::None: return {};
    case TranscriptRead::Problem::Unreadable: return QStringLiteral("转写文件不存在或无法读取");
    case TranscriptRead::Problem::TooLarge: return AppLocalizations::current().transcriptTooLarge;
    case TranscriptRead::Problem::Damaged: return QStringLiteral("转写文件已损坏，无法显示");
    }
    return {};
}

QFuture<std::shared_ptr<QList<TranscriptRead>>> TranscriptReader::read(QList<Request> requests,
                                                                       QPointer<QThread>* worker) {
    auto promise = std::make_shared<QPromise<std::shared_ptr<QList<TranscriptRead>>>>();
    promise->start();
    QFuture<std::shared_ptr<QList<TranscriptRead>>> future = promise->future();
    QPointer<QThread> thread = WorkerThread::start(QStringLiteral("transcript reader"), [promise, requests] {
        auto reads = std::make_shared<QList<TranscriptRead>>();
        for (const Request& request : requests) {
            // After a stop is asked, each remaining request gets a default read, so the list still
            // lines up with the requests.
            if (WorkerThread::stopRequested()) {
                reads->append(TranscriptRead{});
                continue;
            }
            TranscriptRead read = readFile(request.path);
            // The timeline and the prepared view are built only for decoded segments, and on the
            // worker, so the event loop receives them ready.
            if (read.segments) {
                read.timeline = SegmentTimeline(*read.segments);
                if (request.prepare) read.shown = request.prepare(*read.segments);
            }
            reads->append(std::move(read));
        }
        promise->addResult(std::move(reads));
        promise->finish();
    });
    // The caller may keep the thread to ask it to stop; a null worker pointer skips this.
    if (worker) *worker = thread;
    return future;
}

}  // namespace app
