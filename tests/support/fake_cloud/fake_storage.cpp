/*
 * Serves multipart uploads on /storage/upload and plain drains on /storage/drain over a bare
 * QTcpServer on 127.0.0.1. Each accepted socket gets a Connection, and onReadable reads the
 * request head, takes its headers and query, then streams the body through Connection::parse,
 * which hashes the "file" part and keeps the other form fields. Once Content-Length bytes have
 * arrived, finishUpload checks the query against a grant keyed by accessKeyId, applies the
 * configured fault, answers, records the upload and emits uploadFinished. Every check the client
 * fails is appended to violations_, and every reply closes the connection.
 */
#include "fake_storage.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace fake_cloud {
namespace {
// Caps the request head and each part's header block: a head past this size with no blank line
// gets a 431, and a part header block past it marks the body malformed.
constexpr qsizetype kHeaderLimit = 64 * 1024;
// A field chunk that would push the text past 64 KiB is dropped whole, not cut to fit.
constexpr qsizetype kFieldLimit = 64 * 1024;

// Headers of the business service that must never reach the storage host.
const char* const kForeignHeaders[] = {"x-session", "new-signature", "x-user-id",     "x-phone-device-id", "x-sn-id",
                                       "x-check",   "x-utctime",     "authorization", "x-user-agent",      "cookie"};

// Compact dump() of a JSON value as the bytes of a reply body.
QByteArray json(const nlohmann::ordered_json& j) { return QByteArray::fromStdString(j.dump()); }
}  // namespace

// One upload as it arrives: the request head, then the multipart body fed through a small parser
// that keeps only what may still hold the start of a delimiter.
struct FakeStorage::Connection {
    // Done means a reply has been chosen (or withheld), so onReadable stops reading.
    enum class State { Head, Body, Done };
    // Preamble lies before the first delimiter, Headers right after a delimiter, Data inside a
    // part, and End after the closing "--".
    enum class Part { Preamble, Headers, Data, End };
    QTcpSocket* socket = nullptr;
    State state = State::Head;
    QByteArray head;
    // Stays -1 until the Content-Length header parses as a number.
    qint64 contentLength = -1;
    qint64 received = 0;
    QByteArray delimiter;  // "\r\n--" + boundary
    QByteArray pending;    // body bytes not yet given to a part
    Part part = Part::Preamble;
    QString partName;
    QString partFileName;
    QByteArray partText;
    QCryptographicHash md5{QCryptographicHash::Md5};
    StoredUpload upload;
    bool malformed = false;
    bool drain = false;  // "/storage/drain": the body is only counted
    // Copied from hashing_ when the body starts; when false, the file part is only counted and
    // fileMd5 is the hash of no data.
    bool hashing = true;

    // File bytes only feed the running MD5 and size and are never kept, so large uploads need no
    // memory; other parts are buffered as text.
    void partBytes(const char* data, qsizetype n) {
        if (n <= 0) return;
        if (partName == "file") {
            if (hashing) md5.addData(QByteArrayView(data, n));
            upload.fileSize += n;
        } else if (partText.size() + n <= kFieldLimit) {
            partText.append(data, n);
        }
    }
    // An unnamed part is dropped, and a repeated field name keeps its last value.
    void endPart() {
        if (partName == "file") {
            upload.fileName = partFileName;
            upload.fileMd5 = md5.result().toHex();
        } else if (!partName.isEmpty()) {
            upload.fields[partName] = QString::fromUtf8(partText);
        }
        partName.clear();
        partFileName.clear();
        partText.clear();
    }
    // Consumes as much of `pending` as can be decided now.
    void parse() {
        for (;;) {
            if (part == Part::Preamble || part == Part::Data) {
                const qsizetype at = pending.indexOf(delimiter);
                if (at < 0) {
                    // A delimiter may straddle two reads, so its length minus one bytes stay
                    // pending and everything before them is surely data. For boundary "abc" the
                    // delimiter "\r\n--abc" has 7 bytes: 6 stay, and the rest goes to the part or,
                    // in the preamble, is discarded.
                    const qsizetype keep = delimiter.size() - 1;
                    if (pending.size() > keep) {
                        if (part == Part::Data) partBytes(pending.constData(), pending.size() - keep);
                        pending.remove(0, pending.size() - keep);
                    }
                    return;
                }
                if (part == Part::Data) {
                    partBytes(pending.constData(), at);
                    endPart();
                }
                // Drops the data and the delimiter; what follows is either "--" or the CRLF and
                // the next part's headers.
                pending.remove(0, at + delimiter.size());
                part = Part::Headers;
            }
            if (part == Part::Headers) {
                // "--" right after a delimiter closes the body, and any epilogue is thrown away.
                if (pending.startsWith("--")) {
                    part = Part::End;
                    pending.clear();
                    return;
                }
                const qsizetype end = pending.indexOf("\r\n\r\n");
                if (end < 0) {
                    // Parsing still waits for more bytes; only the flag records the fault.
                    if (pending.size() > kHeaderLimit) malformed = true;
                    return;
                }
                const QByteArray headers = pending.left(end);
                pending.remove(0, end + 4);
                // The leading ";" keeps this from matching inside "filename=", where "file" stands
                // before "name".
                static const QRegularExpression name(R"re(;\s*name="([^"]*)")re");
                static const QRegularExpression file(R"re(;\s*filename="([^"]*)")re");
                const QString text = QString::fromUtf8(headers);
                partName = name.match(text).captured(1);
                partFileName = file.match(text).captured(1);
                // The part's bytes are still consumed, and endPart drops them.
                if (partName.isEmpty()) malformed = true;
                part = Part::Data;
                continue;
            }
            return;  // End: the epilogue is ignored
        }
    }
};

// The socket is reparented to this, and its Connection is deleted when the socket is destroyed, so
// the readyRead lambda never outlives its Connection.
FakeStorage::FakeStorage(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto* c = new Connection;
            c->socket = socket;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, c] { onReadable(c); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [c] { delete c; });
        }
    });
}

quint16 FakeStorage::start(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port) ? server_.serverPort() : 0;
}

// Built from the port actually bound, so it is meaningful only after start succeeded.
QString FakeStorage::uploadUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/storage/upload").arg(server_.serverPort());
}

QString FakeStorage::drainUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/storage/drain").arg(server_.serverPort());
}

// Any status but 200 and 413 (400, 431, 500) gets the reason phrase "Error"; the socket closes
// after the write.
void FakeStorage::respond(Connection* c, int status, const QByteArray& body, const QByteArray& type) {
    const QByteArray reason = status == 200 ? "OK" : status == 413 ? "Payload Too Large" : "Error";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Type: " + type +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    c->socket->write(out);
    c->socket->disconnectFromHost();
}

void FakeStorage::onReadable(Connection* c) {
    while (c->state != Connection::State::Done && c->socket->bytesAvailable() > 0) {
        if (c->state == Connection::State::Head) {
            // At most 16 KiB per round, so the blank-line search and the size limit are checked
            // often.
            c->head += c->socket->read(qMin<qint64>(c->socket->bytesAvailable(), 16 * 1024));
            const qsizetype end = c->head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (c->head.size() > kHeaderLimit) {
                    c->state = Connection::State::Done;
                    respond(c, 431, R"({"code":"431","desc":"header too large"})");
                }
                continue;
            }
            // Body bytes that arrived in the same read as the head.
            QByteArray rest = c->head.mid(end + 4);
            QList<QByteArray> lines = c->head.left(end).split('\n');
            // value() gives empty pieces for a short request line, so it fails the checks below
            // instead of crashing.
            const QList<QByteArray> requestLine = lines.takeFirst().trimmed().split(' ');
            for (const QByteArray& line : lines) {
                const qsizetype colon = line.indexOf(':');
                // Names are lower-cased, and a repeated header keeps its last value.
                if (colon > 0) c->upload.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
            }
            const QUrl target(QString::fromLatin1(requestLine.value(1)));
            // Form rules, as storage hosts read a query: "+" is a space.
            for (const QString& pair : target.query(QUrl::FullyEncoded).split('&', Qt::SkipEmptyParts)) {
                // "+" becomes a space before percent-decoding, so "a+b%2Bc" reads as "a b+c"; a
                // pair without "=" gets an empty value.
                auto decode = [](QString t) { return QUrl::fromPercentEncoding(t.replace('+', ' ').toLatin1()); };
                c->upload.query[decode(pair.section('=', 0, 0))] = decode(pair.section('=', 1));
            }
            bool lengthOk = false;
            c->contentLength = c->upload.headers.value("content-length").toLongLong(&lengthOk);
            // The boundary is taken quoted or bare, stopping at a quote or a semicolon.
            static const QRegularExpression boundary(R"re(boundary="?([^";]+)"?)re");
            const QString type = QString::fromLatin1(c->upload.headers.value("content-type"));
            const QString mark = boundary.match(type).captured(1);
            // A drain skips the multipart, grant and foreign-header checks.
            if (requestLine.value(0) == "POST" && target.path() == "/storage/drain" && lengthOk) {
                // A plain POST whose body is read and dropped: the anchor of upload speed.
                c->state = Connection::State::Body;
                c->drain = true;
                c->head.clear();
                c->received = rest.size();
                // A body delivered whole with the head is answered at once with its size.
                if (c->received >= c->contentLength) {
                    c->state = Connection::State::Done;
                    respond(c, 200, json({{"size", c->received}}));
                }
                continue;
            }
            if (requestLine.value(0) != "POST" || target.path() != "/storage/upload" || !lengthOk ||
                !type.startsWith("multipart/form-data") || mark.isEmpty()) {
                violations_ << "storage: not a multipart POST to /storage/upload with a length";
                c->state = Connection::State::Done;
                respond(c, 400, R"({"code":"400","desc":"bad request"})");
                return;
            }
            // These only record violations; the upload still proceeds.
            for (const char* name : kForeignHeaders)
                if (c->upload.headers.contains(name)) violations_ << QStringLiteral("storage: request carries ") + name;
            // The body starts with "--boundary": a line break in front makes every delimiter alike.
            c->delimiter = "\r\n--" + mark.toLatin1();
            c->hashing = hashing_;
            c->pending = "\r\n";
            c->state = Connection::State::Body;
            c->head.clear();
            if (!rest.isEmpty()) {
                c->received += rest.size();
                c->pending += rest;
                c->parse();
            }
        } else if (c->drain) {
            // Drained bytes land in a 256 KiB stack buffer and are discarded.
            char sink[256 * 1024];
            const qint64 n = c->socket->read(sink, sizeof sink);
            if (n > 0) c->received += n;
            if (c->received >= c->contentLength) {
                c->state = Connection::State::Done;
                respond(c, 200, json({{"size", c->received}}));
            }
            continue;
        } else {
            // Read straight behind what is pending: no copy of the chunk.
            const qsizetype kept = c->pending.size();
            // Grows by a full chunk and then shrinks to the bytes actually read; a failed read
            // counts as zero.
            c->pending.resize(kept + 256 * 1024);
            const qint64 n = c->socket->read(c->pending.data() + kept, 256 * 1024);
            c->pending.resize(kept + qMax<qint64>(n, 0));
            c->received += qMax<qint64>(n, 0);
            c->parse();
        }
        // RefuseHalfway records the partial upload, answers 413 and aborts once at least half, but
        // not all, of the body is in. With Content-Length 1000, the first read that brings
        // received into 500..999 triggers it; a body arriving whole in one read finishes normally
        // instead.
        if (c->state == Connection::State::Body && fault_ == Fault::RefuseHalfway &&
            c->received * 2 >= c->contentLength && c->received < c->contentLength) {
            c->state = Connection::State::Done;
            uploads_ << c->upload;
            respond(c, 413, R"({"code":"413","desc":"refused"})");
            c->socket->abort();
            emit uploadFinished();
            return;
        }
        // Sets Done through finishUpload, which ends the loop.
        if (c->state == Connection::State::Body && c->received >= c->contentLength) finishUpload(c);
    }
}

void FakeStorage::finishUpload(Connection* c) {
    c->state = Connection::State::Done;
    StoredUpload& upload = c->upload;
    // The body is malformed if a part failed, the closing delimiter never came, or the byte count
    // differs from Content-Length.
    if (c->malformed || c->part != Connection::Part::End || c->received != c->contentLength)
        violations_ << "storage: malformed multipart body";
    const QString key = upload.query.value("accessKeyId");
    const auto grant = grants_.constFind(key);
    // A grant found by accessKeyId must also agree on appId, utc, uuid, signature and the "path"
    // form field.
    const bool granted = grant != grants_.cend() && upload.query.value("appId") == grant->appId &&
                         upload.query.value("utc") == grant->utc && upload.query.value("uuid") == grant->uuid &&
                         upload.query.value("signature") == grant->signature &&
                         upload.fields.value("path") == grant->path;
    if (!granted) violations_ << "storage: upload without a matching grant";
    // Uses nextId_ without advancing it; only a granted upload advances it.
    const QString sid = QStringLiteral("sid-%1").arg(nextId_);
    // Faults replace the normal answer and leave the grant unused; Hang sends nothing and leaves
    // the connection open.
    switch (fault_) {
    case Fault::Status500: respond(c, 500, "<html><body>Internal Server Error</body></html>", "text/html"); break;
    case Fault::Hang: break;
    case Fault::Close: c->socket->abort(); break;
    case Fault::NonJson: respond(c, 200, "<html>not json</html>", "text/html"); break;
    case Fault::WrongTypes:
        respond(c, 200, json({{"code", 0}, {"desc", 1}, {"data", {{"objectId", 5}, {"etag", false}}}, {"sid", 2}}));
        break;
    // Refused whether or not a grant matched.
    case Fault::CodeRefused:
        respond(c, 200, json({{"code", "403001"}, {"desc", "refused"}, {"data", nullptr}, {"sid", sid.toStdString()}}));
        break;
    case Fault::None:
    case Fault::RefuseHalfway:
        if (!granted) {
            respond(c, 200,
                    json({{"code", "403002"}, {"desc", "no grant"}, {"data", nullptr}, {"sid", sid.toStdString()}}));
            break;
        }
        // Erased so a second upload with the same grant gets "403002".
        grants_.erase(grant);  // a grant is good for one upload
        // objects_ maps each new object id to the stored file size.
        upload.objectId = QStringLiteral("object-%1").arg(nextId_++);
        objects_.insert(upload.objectId, upload.fileSize);
        respond(c, 200,
                json({{"code", "000000"},
                      {"desc", "success"},
                      {"data", {{"objectId", upload.objectId.toStdString()}, {"etag", upload.fileMd5.toStdString()}}},
                      {"sid", sid.toStdString()}}));
        break;
    }
    // Every finished upload is recorded, faulted and ungranted ones too; only granted ones carry
    // an objectId.
    uploads_ << upload;
    emit uploadFinished();
}

}  // namespace fake_cloud
