#pragma once
// The stand-in for the cloud storage upload: a plain HTTP/1.1 listener on 127.0.0.1 of its own (so
// it is another host than the business service) that reads a multipart upload as it arrives,
// without keeping the file: it counts the file part's bytes and hashes them. It checks that the
// upload carries one of the grants the business service handed out (query fields and the "path"
// form field) and no header of the business service (session, signature, user, device).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace fake_cloud {

struct StorageGrant {
    QString path, appId, accessKeyId, utc, uuid, signature;
};

struct StoredUpload {
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QMap<QString, QString> query;
    QMap<QString, QString> fields;  // the text parts
    QString fileName;               // the file part's filename
    qint64 fileSize = 0;
    QByteArray fileMd5;  // hex
    QString objectId;    // empty when the upload was refused
};

class FakeStorage : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        None,
        Status500,      // HTTP 500 with an HTML body once the body is in
        Hang,           // the body is read and never answered
        Close,          // the connection is closed once the body is in
        NonJson,        // status 200, a body that is no JSON
        WrongTypes,     // status 200, "code" a number and the payload's fields of other types
        RefuseHalfway,  // HTTP 413 and a closed connection once half the body has arrived
        CodeRefused,    // status 200 with the storage's own error code "403001"
    };

    explicit FakeStorage(QObject* parent = nullptr);
    // Listens on 127.0.0.1; the port, 0 on failure.
    quint16 start(quint16 port = 0);
    QString uploadUrl() const;
    // "/storage/drain" reads a plain POST's body and drops it (a speed anchor for benchmarks).
    QString drainUrl() const;

    void setFault(Fault fault) { fault_ = fault; }
    // Off: the file part is counted but not hashed (benchmarks: the stand-in's own cost stays low).
    void setHashing(bool on) { hashing_ = on; }
    // A grant the next upload may present; the business side adds one per authorization.
    void addGrant(const StorageGrant& grant) { grants_.insert(grant.accessKeyId, grant); }
    bool hasObject(const QString& objectId) const { return objects_.contains(objectId); }
    // The file size stored under an object id, -1 when unknown.
    qint64 objectSize(const QString& objectId) const { return objects_.value(objectId, -1); }

    const QList<StoredUpload>& uploads() const { return uploads_; }
    const QStringList& violations() const { return violations_; }

signals:
    void uploadFinished();

private:
    struct Connection;
    void onReadable(Connection* c);
    void finishUpload(Connection* c);
    void respond(Connection* c, int status, const QByteArray& body, const QByteArray& type = "application/json");

    QTcpServer server_;
    Fault fault_ = Fault::None;
    bool hashing_ = true;
    QHash<QString, StorageGrant> grants_;  // by accessKeyId
    QHash<QString, qint64> objects_;       // object id -> size
    QList<StoredUpload> uploads_;
    QStringList violations_;
    int nextId_ = 1;
};

}  // namespace fake_cloud
