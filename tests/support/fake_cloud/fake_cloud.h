#pragma once
// A local stand-in for the maker's services on 127.0.0.1: the account service, the business
// service, the storage upload, the upgrade service and the telemetry endpoint. It speaks their wire
// formats with the build's settings, checks what the client sends (encryption, Content-Md5, the
// signatures, the session) and records it. Faults can be injected per path.
//
// More services (the recognition socket) attach through addService().
#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

namespace fake_cloud {

using json = nlohmann::ordered_json;

enum class Fault {
    None,
    Status500,       // HTTP 500 with an HTML body
    Hang,            // the request is read and never answered
    Close,           // the connection is closed without an answer
    NonJson,         // status 200, a body that is no JSON (account: not decryptable)
    WrongTypes,      // status 200, "code" is a number and the payload's fields have other types
    Huge,            // status 200, an 8 MiB body
    SessionInvalid,  // the account service's "020002"
};

struct RecordedRequest {
    QString method;
    QString path;
    QMap<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;                       // as sent
    json plain;                            // decrypted/decoded JSON body, null when none
};

// The test key pair of the telemetry envelope (the public half is the build's default setting).
inline constexpr const char* kTelemetryPrivateKey =
    "MIICeAIBADANBgkqhkiG9w0BAQEFAASCAmIwggJeAgEAAoGBAL/"
    "FFqgKtGPLJo6GcjzF5YM9khjwIYxlgxyTx3C5VgGnEd0UXJCBR7IUQ2xBMpPXPSwhw2OMQXzKqwaSlSbQtvBXkARatfWJ+16yE9b8/"
    "YPHVZy3UAzgMwbjw4I1UQrXSgVMwdEOgke/yZZ2y4uvPPxuya/"
    "X3m9+0VGItq8e5Az9AgMBAAECgYEAhSOUQz6LVu1n63O0RDUwzxkkIWQ2Jn8js+d1g/"
    "FooOUZJeBJE5pt6FjhJnttXe8FbWpTeP2bScR7UKjcHIKzPp2nnCc3Aslfym5Ob2obdWf7vqayFb8ePrliiS4Pbd9cfji036JiJ7cSANG/"
    "MVzA8tnnfJm2pkqiX7xwARahzpECQQDqVZXvX1XL6Qu94dSmRBjmOCvULFjjHn+u9zhj77kWEObzqEN6P5usA/"
    "57AxnQSqQjKeWSJm+ugS3eyU2PZKQnAkEA0YANm3W3H55PLwUUF7FXPDX1Bpqen8W/"
    "oS1oWsARX5S6wSXW0PKbuzm+wwvr2djwPIhHwZfchJQMLLsM24cIOwJBAIB1BkpAQrITQKKIp5+"
    "1eMjLRgt7fAaU832gfEMcaKPWBCTRupvLPrUfQ2N/"
    "oajzIeM81mI1u8c3fUPBqkjO7MUCQB16zW9gwyH53t6Y8ljbJZFdbls9irCk3PBLOXH7sPYoMZdYQcApQ2y3FXbQyKFg+30pGB/"
    "PxMILKyNoNsj1WV0CQQCXIYeIbJo2grzTggce4dd/N4Ev+hmFkGnB16IvCMMEDt4DMFkrqPrZCwPYE9X6Z5rtnOa961U/McU1UKbpbLOF";
// The SMS code the stand-in accepts.
inline constexpr const char* kSmsCode = "975310";

class FakeCloud : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit FakeCloud(QObject* parent = nullptr);
    ~FakeCloud() override;

    // Listens on 127.0.0.1 (port 0: an ephemeral one); returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    QString baseUrl() const;

    void setFault(const QString& path, Fault fault) { faults_[path] = fault; }
    void clearFaults() { faults_.clear(); }
    // Every request to `path` is answered with `status` and `text` instead of the service's own
    // answer (an account reply with the status 200 encrypted, as the service sends it).
    void setAnswer(const QString& path, int status, const QByteArray& text) { answers_[path] = {status, text}; }
    void clearAnswers() { answers_.clear(); }

    // SMS codes: each msgid holds the number it was sent to and is good for this long.
    void setCodeLifetimeSeconds(int seconds) { codeLifetimeSeconds_ = seconds; }
    bool isRegistered(const QString& phone) const { return passwords_.contains(phone); }
    // The HTML served for an agreement key instead of the stand-in's own short text.
    void setAgreementText(const QString& key, const QString& html) { agreementTexts_[key] = html; }

    // Accounts and sessions.
    void addUser(const QString& phone, const QString& password);
    // A session as a login would create it: {"userid", "session", "nickname", "sign"}.
    json issueSession(const QString& phone);
    void expireSession(const QString& session) { sessions_.remove(session); }
    bool isSessionValid(const QString& session) const { return sessions_.contains(session); }

    // Accounts and sessions survive restarts in this file (tools/fake_cloud --state).
    bool loadState(const QString& path);
    bool saveState(const QString& path) const;

    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QString& path) const;
    // Every check the client failed ("bad Content-Md5 on /session/check" ...); empty when all passed.
    const QStringList& violations() const { return violations_; }
    // Telemetry: each opened envelope's JSON body.
    const QList<json>& telemetryBodies() const { return telemetry_; }
    const QList<json>& feedbacks() const { return feedbacks_; }
    // The code the feedback path answers ("000000" accepts; any other refuses, with its desc).
    void setFeedbackCode(const QString& code) { feedbackCode_ = code; }

    // Extra routes: a handler returns true when it took the request.
    using Service = std::function<bool(const QHttpServerRequest&, QTcpSocket*)>;
    void addService(Service service) { services_ << std::move(service); }
    // The recognition session's address for a request's "params" (a translation session carries
    // "target_lang"); without one the reply points at a path of this server that answers nothing.
    using AstUrlSource = std::function<QString(const json& params)>;
    void setAstUrlSource(AstUrlSource source) { astUrlSource_ = std::move(source); }
    // Business operations served by another part of the stand-in (fake_transcription.h): a route
    // gives the reply's JSON for a path it owns, null otherwise. Header checks and faults apply first.
    using BusinessRoute = std::function<json(const QHttpServerRequest&, const RecordedRequest&)>;
    void addBusinessRoute(BusinessRoute route) { businessRoutes_ << std::move(route); }

signals:
    void requestRecorded(const QString& path);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void reply(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QByteArray& body,
               const QByteArray& contentType = "application/json");
    bool applyFault(Fault fault, const QHttpServerRequest& request, QTcpSocket* socket, bool account);
    void handleAccount(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record);
    json accountOperation(const QString& path, const json& param);
    void handleBusiness(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record);
    json businessOperation(const QString& path, const QHttpServerRequest& request, RecordedRequest& record);
    void handleTelemetry(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record);
    void handleUpgrade(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record);
    bool checkBusinessHeaders(const RecordedRequest& record, bool sessionless);
    QString decryptPassword(const QString& base64);
    json newKeyReply();

    quint16 port_ = 0;
    QMap<QString, Fault> faults_;
    struct Answer {
        int status = 200;
        QByteArray text;
    };
    QMap<QString, Answer> answers_;
    QList<RecordedRequest> requests_;
    QStringList violations_;
    QList<json> telemetry_;
    QList<json> feedbacks_;
    QString feedbackCode_ = QStringLiteral("000000");
    QList<Service> services_;
    AstUrlSource astUrlSource_;
    QList<BusinessRoute> businessRoutes_;
    QHash<QString, QString> passwords_;    // phone -> password
    QHash<QString, QString> userIds_;      // phone -> user id
    QHash<QString, QString> sessions_;     // session -> user id
    QHash<QString, QString> rcodeOwners_;  // rcode -> phone
    struct SentCode {
        QString phone;
        QDateTime expiry;
    };
    QHash<QString, SentCode> codes_;  // msgid -> where and until when
    int codeLifetimeSeconds_ = 300;
    QSet<QString> rcodes_;
    QHash<QString, QString> agreementTexts_;  // key -> HTML
    QByteArray accountPublicKeyDer_;
    void* accountKey_ = nullptr;  // EVP_PKEY*, the key of password encryption
    QByteArray package_;          // the update package the upgrade service serves
    int nextId_ = 1;
};

}  // namespace fake_cloud
