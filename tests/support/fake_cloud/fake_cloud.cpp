/*
 * Plays the account, business, storage, telemetry and upgrade services on a loopback port for
 * tests. A request first goes to the registered services_; if none takes it, it meets the fault
 * set for its path, then any canned answer, then a handler chosen by path prefix. From that point
 * on, each request is appended to requests_ and announced with requestRecorded. The handlers check
 * the headers, signatures and encryption a client must produce, add each mismatch to violations_
 * and still answer. Users, sessions, SMS codes and rcodes live in in-memory hashes that saveState
 * and loadState carry from one process to the next.
 */
#include "fake_cloud.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <zlib.h>

#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtEndian>

#include "build_settings.h"
#include "lib_account_api/crypto_primitives.h"

namespace fake_cloud {
namespace {
using account::crypto::AesMode;

// Gives an empty string when `j` is not an object, lacks `key`, or holds a non-string there, so
// callers never need a type check.
QString str(const json& j, const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string() ? QString::fromStdString(j[key].get<std::string>())
                                                                  : QString();
}
json text(const QString& s) { return s.toStdString(); }

// d2i_AutoPrivateKey detects the key type from the DER itself; it returns null on bad input.
EVP_PKEY* privateKeyFromDer(const QByteArray& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    return d2i_AutoPrivateKey(nullptr, &p, der.size());
}

// Asks for the output size first, then decrypts with PKCS#1 v1.5 padding into a buffer of that
// size and shrinks it to the real length. Any failure gives an empty array, which decryptPassword
// treats as a failure.
QByteArray rsaDecrypt(EVP_PKEY* key, const QByteArray& block) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    size_t length = 0;
    QByteArray out;
    const auto* in = reinterpret_cast<const unsigned char*>(block.constData());
    if (ctx && EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &length, in, block.size()) == 1) {
        out.resize(int(length));
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &length, in, block.size()) == 1)
            out.resize(int(length));
        else
            out.clear();
    }
    EVP_PKEY_CTX_free(ctx);
    return out;
}

QByteArray gunzip(const QByteArray& data) {
    z_stream s{};
    // A window of 15 plus 16 tells zlib to accept only the gzip format.
    if (inflateInit2(&s, 15 + 16) != Z_OK) return {};
    QByteArray out;
    char buffer[16384];
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    int result = Z_OK;
    // Inflates one 16 KiB chunk at a time until zlib stops returning Z_OK. Anything but
    // Z_STREAM_END, such as truncated input, yields an empty result.
    while (result == Z_OK) {
        s.next_out = reinterpret_cast<Bytef*>(buffer);
        s.avail_out = sizeof buffer;
        result = inflate(&s, Z_NO_FLUSH);
        out.append(buffer, int(sizeof buffer - s.avail_out));
    }
    inflateEnd(&s);
    return result == Z_STREAM_END ? out : QByteArray();
}

QString encodeComponent(const QString& text) {
    // Leaves "-_.!~*'()" unescaped and then turns encoded spaces into '+'. Example: "a b" becomes
    // "a%20b" and then "a+b".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("-_.!~*'()")).replace("%20", "+");
}

// The business signature as the service computes it.
QString businessSignature(const QMap<QByteArray, QByteArray>& headers, bool keepEmpty) {
    QList<QPair<QString, QString>> pairs;
    // The names are taken in a fixed order and looked up in lower case, because handleRequest
    // stores header names lower-cased.
    for (const char* key : {"X-Phone-Device-Id", "X-Session", "X-UTCTime", "X-User-Id"}) {
        QString value = QString::fromUtf8(headers.value(QByteArray(key).toLower()));
        // With keepEmpty false, a header with an empty value is left out of the signed text
        // entirely rather than signed as "name=".
        if (keepEmpty || !value.isEmpty()) pairs.append({key, value});
    }
    QStringList parts;
    for (const auto& [k, v] : pairs) parts << encodeComponent(k) + "=" + encodeComponent(v);
    const QString session = QString::fromUtf8(headers.value("x-session"));
    // `tail` is never empty, since it always holds the '_', so at(0) below is safe. With no
    // session, its first character is '_'.
    const QString tail = session + "_" + QString::fromUtf8(headers.value("x-utctime"));
    const int number = tail.at(0).unicode() + build_settings::kSigningOffset;
    QByteArray key;
    // Each character of the signing text followed by `tail` is XORed with `number` and cut to 7
    // bits. The key therefore changes with the session and the time.
    for (QChar c : QString::fromUtf8(build_settings::kSigningText) + tail)
        key.append(char((c.unicode() ^ number) & 0x7F));
    return QString::fromLatin1(account::crypto::hmacSha256(key, parts.join('&').toUtf8()).toHex());
}

bool isAccountPath(const QString& path) {
    return path.startsWith("/login/") || path.startsWith("/register/") || path.startsWith("/userinfo/") ||
           path == "/session/check" || path == "/logout/exit";
}

// The first 16 bytes of the secret serve as both the AES key and the IV for account bodies.
QByteArray accountKey() { return QByteArray(build_settings::kAccessKeySecret).left(16); }
QByteArray encryptAccountText(const QByteArray& text) {
    return account::crypto::aes128(AesMode::Cbc, true, accountKey(), accountKey(), text);
}
QByteArray encryptAccount(const json& reply) { return encryptAccountText(QByteArray::fromStdString(reply.dump())); }
}  // namespace

FakeCloud::FakeCloud(QObject* parent) : QAbstractHttpServer(parent) {
    // A fresh 1024-bit RSA key per instance. Its public half, in DER form, goes out in getPuKey
    // replies; the private half, kept in accountKey_, decrypts passwords in 128-byte blocks.
    EVP_PKEY* key = EVP_RSA_gen(1024);
    accountKey_ = key;
    unsigned char* der = nullptr;
    int length = i2d_PUBKEY(key, &der);
    accountPublicKeyDer_ = QByteArray(reinterpret_cast<char*>(der), length);
    OPENSSL_free(der);
    // The fixed bytes every /packages/ request receives; the upgrade reply advertises their MD5
    // and size.
    package_ = QByteArray("tallivox update package ") + QByteArray(4096, 'p');
}

FakeCloud::~FakeCloud() { EVP_PKEY_free(static_cast<EVP_PKEY*>(accountKey_)); }

quint16 FakeCloud::start(quint16 port) {
    // Passing 0 lets the system choose a port. The port returned is the one baseUrl uses; listen
    // returns 0 when it fails.
    port_ = listen(QHostAddress::LocalHost, port);
    return port_;
}

QString FakeCloud::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

void FakeCloud::addUser(const QString& phone, const QString& password) {
    passwords_[phone] = password;
    // A user keeps the same id when the password changes later. Example: with nextId_ at 1, the id
    // is "2000000000000001" and nextId_ becomes 2.
    if (!userIds_.contains(phone)) userIds_[phone] = QString::number(2000000000000000LL + nextId_++);
}

json FakeCloud::issueSession(const QString& phone) {
    if (!userIds_.contains(phone)) userIds_[phone] = QString::number(2000000000000000LL + nextId_++);
    // One user may hold several sessions at once; each new session is mapped to the user id
    // without dropping the older ones.
    const QString session = account::crypto::uuidWithoutDashes() + account::crypto::uuidWithoutDashes();
    sessions_[session] = userIds_[phone];
    return json{{"userid", text(userIds_[phone])},
                {"session", text(session)},
                {"nickname", text("user" + phone.right(4))},
                {"sign", text(account::crypto::uuidWithoutDashes())}};
}

namespace {
// Copies a QHash of strings into a JSON object of strings.
json hashToJson(const QHash<QString, QString>& hash) {
    json out = json::object();
    for (auto it = hash.begin(); it != hash.end(); ++it) out[it.key().toStdString()] = it.value().toStdString();
    return out;
}
QHash<QString, QString> hashFromJson(const json& j) {
    QHash<QString, QString> out;
    if (j.is_object())
        for (const auto& [k, v] : j.items())
            if (v.is_string()) out[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
    return out;
}
}  // namespace

bool FakeCloud::loadState(const QString& path) {
    QFile f(path);
    // On an unreadable file or non-object JSON, nothing is changed and false is returned.
    if (!f.open(QIODevice::ReadOnly)) return false;
    json state = json::parse(f.readAll().toStdString(), nullptr, false);
    if (!state.is_object()) return false;
    // A key missing from the file resets that table to empty rather than keeping what was in
    // memory.
    passwords_ = hashFromJson(state.value("passwords", json::object()));
    userIds_ = hashFromJson(state.value("userIds", json::object()));
    sessions_ = hashFromJson(state.value("sessions", json::object()));
    nextId_ = state.value("nextId", 1);
    return true;
}

bool FakeCloud::saveState(const QString& path) const {
    json state{{"passwords", hashToJson(passwords_)},
               {"userIds", hashToJson(userIds_)},
               {"sessions", hashToJson(sessions_)},
               {"nextId", nextId_}};
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failed save
    // leaves the old state in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    // Limited to the owner, since the file holds plain-text passwords and live sessions.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::fromStdString(state.dump(2)));
    return f.commit();
}

// Matches the path exactly, without the query, in order of arrival.
QList<RecordedRequest> FakeCloud::requestsTo(const QString& path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : requests_)
        if (r.path == path) out << r;
    return out;
}

void FakeCloud::reply(const QHttpServerRequest& request, QTcpSocket* socket, int status, const QByteArray& body,
                      const QByteArray& contentType) {
    makeResponder(request, socket)
        .write(body, {{"Content-Type", contentType}}, QHttpServerResponder::StatusCode(status));
}

// Returns true when the fault has dealt with the request, so that handleRequest stops there. The
// `account` flag decides whether a body gets the account encryption.
bool FakeCloud::applyFault(Fault fault, const QHttpServerRequest& request, QTcpSocket* socket, bool account) {
    switch (fault) {
    case Fault::None: return false;
    case Fault::Status500:
        reply(request, socket, 500, "<html><body>Internal Server Error</body></html>", "text/html");
        return true;
    case Fault::Hang: return true;  // never answered; the client's bounds end the exchange
    // Drops the connection without any response bytes.
    case Fault::Close: socket->abort(); return true;
    case Fault::NonJson: reply(request, socket, 200, "<html>not json</html>", "text/html"); return true;
    case Fault::WrongTypes: {
        // Every field has a type the client does not expect: code as a number, success as a
        // string, and so on.
        json body{{"code", 0}, {"success", "yes"}, {"desc", 1}, {"data", json{{"url", 5}, {"value", 7}}}};
        reply(request, socket, 200, account ? encryptAccount(body) : QByteArray::fromStdString(body.dump()));
        return true;
    }
    // An 8 MiB body, for checking the client's size limits.
    case Fault::Huge: reply(request, socket, 200, QByteArray(8 * 1024 * 1024, 'x')); return true;
    case Fault::SessionInvalid: {
        json body{{"code", "020002"}, {"desc", "session invalid"}, {"success", false}};
        reply(request, socket, 200, account ? encryptAccount(body) : QByteArray::fromStdString(body.dump()));
        return true;
    }
    }
    return false;
}

bool FakeCloud::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    // A service that takes the request ends it here, and the request is not recorded in requests_.
    for (const Service& service : services_)
        if (service(request, socket)) return true;
    RecordedRequest record;
    switch (request.method()) {
    case QHttpServerRequest::Method::Get: record.method = "GET"; break;
    case QHttpServerRequest::Method::Post: record.method = "POST"; break;
    default: record.method = "OTHER"; break;
    }
    record.path = request.url().path();
    // Header names are stored lower-cased, and every later lookup relies on this.
    for (const auto& [k, v] : request.headers()) record.headers[k.toLower()] = v;
    record.body = request.body();
    const QString path = record.path;
    const bool account = isAccountPath(path);
    // A fault set for the path comes before canned answers and handlers; the request is still
    // recorded.
    if (applyFault(faults_.value(path, Fault::None), request, socket, account)) {
        requests_ << record;
        emit requestRecorded(path);
        return true;
    }
    if (auto answer = answers_.constFind(path); answer != answers_.constEnd()) {
        // A canned answer is encrypted like a real one only when it is a 200 on an account path,
        // so error bodies are sent as given.
        const bool encrypted = account && answer->status == 200;
        reply(request, socket, answer->status, encrypted ? encryptAccountText(answer->text) : answer->text);
        requests_ << record;
        emit requestRecorded(path);
        return true;
    }
    if (account)
        handleAccount(request, socket, record);
    else if (path == "/log")
        handleTelemetry(request, socket, record);
    else if (path.startsWith("/hardware/") || path.startsWith("/packages/"))
        handleUpgrade(request, socket, record);
    else
        handleBusiness(request, socket, record);
    // The request is appended before the signal, so a listener that calls requestsTo already sees
    // it.
    requests_ << record;
    emit requestRecorded(path);
    return true;
}

void FakeCloud::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Sent for business paths with no answer in businessOperation.
    reply(request, socket, 404, R"({"code":"404","desc":"no such path"})");
}

// ---- account service ----

void FakeCloud::handleAccount(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record) {
    const QString path = record.path;
    auto violation = [&](const QString& what) { violations_ << what + " on " + path; };
    const auto& h = record.headers;
    // A violation is only recorded; the request is still served.
    if (record.method != "POST") violation("method " + record.method);
    // Content-Md5 must be the Base64 MD5 of the raw, still-encrypted body.
    const QByteArray md5 = account::crypto::md5(record.body).toBase64();
    if (h.value("content-md5") != md5) violation("bad Content-Md5");
    // The day may have one or two digits, with no leading zero, unlike the two-digit day the
    // business X-UTCTime needs.
    static const QRegularExpression dateForm(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [1-9]\\d? "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d{2}:\\d{2}:\\d{2} GMT$");
    const QString date = QString::fromLatin1(h.value("date"));
    if (!dateForm.match(date).hasMatch()) violation("bad Date " + date);
    static const QRegularExpression nonceForm("^[0-9a-f]{32}$");
    const QString nonce = QString::fromLatin1(h.value("nonce"));
    if (!nonceForm.match(nonce).hasMatch()) violation("bad Nonce");
    if (h.value("x-ca-version") != "1.0") violation("bad X-Ca-Version");
    if (h.value("content-type") != "application/json") violation("bad Content-type");
    // The signed text always starts with "POST", whatever the method, followed by the path, an
    // empty line, the MD5, the content type, date, nonce and two empty lines. It is signed with
    // HMAC-SHA1 under the secret.
    const QByteArray signingText =
        QByteArrayList{"POST", path.toUtf8(), "", md5, "application/json", date.toLatin1(), nonce.toLatin1(), "", ""}
            .join('\n');
    const QByteArray expected = "account " + QByteArray(build_settings::kAccessKeyId) + ":" +
                                account::crypto::hmacSha1(build_settings::kAccessKeySecret, signingText).toBase64();
    if (h.value("authorization") != expected) violation("bad Authorization");

    QString error;
    // AES-128-CBC, using accountKey() as both key and IV, as encryptAccountText does.
    const QByteArray plain =
        account::crypto::aes128(AesMode::Cbc, false, accountKey(), accountKey(), record.body, &error);
    record.plain = json::parse(plain.toStdString(), nullptr, false);
    // Only an undecryptable or non-object body stops the request, with a 400; every other check
    // above just adds a violation.
    if (record.plain.is_discarded() || !record.plain.is_object()) {
        violation("body not decryptable");
        record.plain = nullptr;
        reply(request, socket, 400, "bad body", "text/plain");
        return;
    }
    const json& base = record.plain["base"];
    if (str(base, "appid") != build_settings::kAccountAppId || str(base, "traceid").size() != 32) violation("bad base");
    // A missing "param" is passed on as an empty object, so accountOperation then sees empty
    // strings.
    json answer = accountOperation(path, record.plain.value("param", json::object()));
    reply(request, socket, 200, encryptAccount(answer));
}

json FakeCloud::newKeyReply() {
    // Each rcode handed out is remembered in rcodes_ until a submit uses it.
    const QString rcode = account::crypto::uuidWithoutDashes();
    rcodes_ << rcode;
    return json{{"pukey", accountPublicKeyDer_.toBase64().toStdString()}, {"rcode", text(rcode)}};
}

QString FakeCloud::decryptPassword(const QString& base64) {
    const QByteArray all = QByteArray::fromBase64(base64.toLatin1());
    QByteArray out;
    // The Base64 text is decrypted in 128-byte blocks, the size of one block under a 1024-bit key.
    // A single failing block makes the whole result empty, and empty input gives an empty string.
    for (int offset = 0; offset < all.size(); offset += 128) {
        QByteArray block = rsaDecrypt(static_cast<EVP_PKEY*>(accountKey_), all.mid(offset, 128));
        if (block.isEmpty()) return {};
        out += block;
    }
    return QString::fromUtf8(out);
}

// 6 to 16 characters with two of: letters, digits, other printable ASCII.
static bool passwordFollowsRules(const QString& password) {
    // Example: "abc123" (letters and digits) passes; "abcdef" (letters only) fails; "ab 123"
    // fails, because a space lies below 0x21.
    if (password.size() < 6 || password.size() > 16) return false;
    bool letter = false, digit = false, other = false;
    for (QChar c : password) {
        if (c.unicode() > 0x7e || c.unicode() < 0x21) return false;
        (c.isLetter() ? letter : c.isDigit() ? digit : other) = true;
    }
    return int(letter) + int(digit) + int(other) >= 2;
}

json FakeCloud::accountOperation(const QString& path, const json& param) {
    // With no data, the reply carries no "data" field at all.
    auto ok = [](json data = nullptr) {
        json r{{"code", "000000"}, {"desc", "success"}};
        if (!data.is_null()) r["data"] = data;
        return r;
    };
    auto failure = [](const char* code, const char* desc) { return json{{"code", code}, {"desc", desc}}; };
    const QString phone = str(param, "phone");
    // A code is good for the number it was sent to, until it expires.
    auto checkCode = [&]() {
        const auto sent = codes_.constFind(str(param, "msgid"));
        return str(param, "mcode") == kSmsCode && sent != codes_.cend() && sent->phone == phone &&
               QDateTime::currentDateTimeUtc() < sent->expiry;
    };
    // "Registered" means the phone has a password entry.
    const bool registered = passwords_.contains(phone);
    if (path.endsWith("/sendMsgCode")) {
        // Registration refuses a known number and password recovery refuses an unknown one; login
        // codes have no such check.
        if (path.startsWith("/register/") && registered) return failure("110301", "该手机号已注册");
        if (path.startsWith("/userinfo/") && !registered) return failure("390101", "该手机号未注册");
        const QString msgId = account::crypto::uuidWithoutDashes();
        codes_.insert(msgId, {phone, QDateTime::currentDateTimeUtc().addSecs(codeLifetimeSeconds_)});
        return ok(json{{"msgid", text(msgId)}});
    }
    if (path == "/login/account/getPuKey") return ok(newKeyReply());
    if (path == "/login/account/byPwd") {
        const QString loginId = str(param, "loginid");
        // The rcode must have been issued, but a password login does not use it up.
        if (!rcodes_.contains(str(param, "rcode"))) return failure("110203", "rcode invalid");
        if (!passwords_.contains(loginId) || passwords_[loginId] != decryptPassword(str(param, "password")))
            return failure("110201", "账号或密码错误");
        return ok(issueSession(loginId));
    }
    if (path == "/login/phone/checkCode") {
        if (!checkCode()) return failure("110101", "验证码错误");
        if (!registered) return failure("110102", "该手机号未注册");
        return ok(issueSession(phone));
    }
    if (path == "/register/phone/checkCode" || path == "/userinfo/findPwdV2/checkCode") {
        if (!checkCode())
            return path.startsWith("/register/") ? failure("110201", "验证码错误") : failure("390202", "验证码错误");
        json reply = newKeyReply();
        // Remembers which phone the code was checked for, so that a password reset can find its
        // user through the rcode alone.
        rcodeOwners_.insert(str(reply, "rcode"), phone);
        return ok(reply);
    }
    if (path == "/register/phone/submit" || path == "/userinfo/findPwdV2/submitPwd") {
        const QString rcode = str(param, "rcode");
        if (!rcodes_.contains(rcode)) return failure("110203", "rcode invalid");
        const QString password = decryptPassword(str(param, "password"));
        // Covers an empty password field as well as one that fails to decrypt.
        if (password.isEmpty()) return failure("110204", "password not decryptable");
        if (!passwordFollowsRules(password)) return failure("110205", "密码格式不正确");
        // Registration takes the phone from the request, while a reset takes it from the rcode's
        // owner.
        const QString owner = path == "/register/phone/submit" ? phone : rcodeOwners_.value(rcode);
        addUser(owner, password);
        // Removing the rcode makes a second submit with it fail with "rcode invalid".
        rcodes_.remove(rcode);
        return ok();
    }
    if (path == "/session/check") {
        const QString session = str(param, "session");
        // The session must exist and belong to the given userid.
        if (!sessions_.contains(session) || sessions_[session] != str(param, "userid"))
            return failure("020002", "session invalid");
        return ok();
    }
    if (path == "/logout/exit") {
        // Logging out an unknown session still succeeds.
        sessions_.remove(str(param, "session"));
        return ok();
    }
    return failure("100404", "no such operation");
}

// ---- business service and storage ----

bool FakeCloud::checkBusinessHeaders(const RecordedRequest& record, bool sessionless) {
    const auto& h = record.headers;
    auto violation = [&](const QString& what) { violations_ << what + " on " + record.path; };
    // Both sets carry these, an empty value as an empty header.
    for (const char* name : {"x-check", "x-user-id", "x-session", "x-phone-device-id", "x-utctime", "new-signature"})
        if (!h.contains(name)) violation(QStringLiteral("missing ") + name);
    if (h.value("x-check") != "1") violation("bad X-Check");
    const QString time = QString::fromLatin1(h.value("x-utctime"));
    // The day needs exactly two digits here, unlike the account Date check.
    static const QRegularExpression timeForm(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d{2} "
        "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d{2}:\\d{2}:\\d{2} GMT$");
    if (!timeForm.match(time).hasMatch()) violation("bad X-UTCTime " + time);
    // Empty values are signed only for sessionless requests.
    if (QString::fromLatin1(h.value("new-signature")) != businessSignature(h, sessionless))
        violation("bad New-Signature");
    // A sessionless agreement request counts as allowed without any session lookup.
    if (sessionless) return true;
    for (const char* name : {"x-model", "x-sn-id", "x-platform", "x-user-agent", "x-client-version"})
        if (!h.contains(name)) violation(QStringLiteral("missing ") + name);
    // X-Session carries the session AES-ECB encrypted under kSessionKey and Base64-encoded; the
    // request counts as signed in only if the decrypted text is a live session.
    const QByteArray encrypted = QByteArray::fromBase64(h.value("x-session"));
    const QString session =
        QString::fromUtf8(account::crypto::aes128(AesMode::Ecb, false, build_settings::kSessionKey, {}, encrypted));
    return sessions_.contains(session);
}

void FakeCloud::handleBusiness(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record) {
    // The storage upload is another host's: it gets its grant's fields and none of the business headers.
    if (record.path == "/storage/upload") {
        // None of the business headers may reach the storage host.
        for (const char* name : {"x-session", "new-signature", "x-user-id", "x-phone-device-id", "x-sn-id"})
            if (record.headers.contains(name)) violations_ << QStringLiteral("storage upload carries ") + name;
        reply(request, socket, 200, QByteArray::fromStdString(businessOperation(record.path, request, record).dump()));
        return;
    }
    const bool sessionless = record.headers.value("x-session").isEmpty();
    const bool agreement = record.path.startsWith("/Korvane/v1/introduction/info/");
    // Only agreement texts may be fetched without a session; any other sessionless request also
    // gets a violation and a 401 below.
    const bool signedIn = checkBusinessHeaders(record, sessionless && agreement);
    if (sessionless && !agreement) violations_ << "no session on " + record.path;
    // An empty body, or one that is not JSON, leaves record.plain null.
    if (!record.body.isEmpty()) record.plain = json::parse(record.body.toStdString(), nullptr, false);
    if (record.plain.is_discarded()) record.plain = nullptr;
    // Agreement texts are served even with an invalid session.
    if (!signedIn && !agreement) {
        reply(request, socket, 401, R"({"code":"401","desc":"session invalid","success":false})");
        return;
    }
    json answer = businessOperation(record.path, request, record);
    if (answer.is_null()) {
        missingHandler(request, socket);
        return;
    }
    reply(request, socket, 200, QByteArray::fromStdString(answer.dump()));
}

json FakeCloud::businessOperation(const QString& path, const QHttpServerRequest& request, RecordedRequest& record) {
    auto envelope = [](json data) {
        return json{{"code", "000000"}, {"success", true}, {"desc", "success"}, {"data", data}, {"traceId", "t1"}};
    };
    auto ist = [](json biz) { return json{{"code", "000000"}, {"desc", "success"}, {"biz", biz}, {"traceId", "t1"}}; };
    // Registered routes come first; the first non-null answer wins.
    for (const BusinessRoute& route : businessRoutes_) {
        json answer = route(request, record);
        if (!answer.is_null()) return answer;
    }
    // Each request that reaches past the routes takes a new number from the same counter as user
    // ids, so the ids in replies depend on earlier traffic.
    const QString id = QString::number(nextId_++);
    if (path == "/Korvane/v1/ast" && astUrlSource_) {
        const json params = record.plain.is_object() ? record.plain.value("params", json::object()) : json::object();
        // A configured source chooses the URL from the request's params; otherwise it points at
        // this server with a fresh id.
        return envelope(json{{"url", text(astUrlSource_(params))}});
    }
    if (path == "/Korvane/v1/ast")
        return envelope(json{{"url", text(QStringLiteral("ws://127.0.0.1:%1/ast/%2").arg(port_).arg(id))}});
    if (path.startsWith("/Korvane/v1/introduction/info/")) {
        const QString key = path.section('/', -1);
        // A text set in agreementTexts_ wins over the generated HTML.
        if (agreementTexts_.contains(key)) return envelope(json{{"value", text(agreementTexts_.value(key))}});
        return envelope(json{{"value", text("<h1>" + key + "</h1><p>The stand-in's text of " + key + ".</p>")}});
    }
    if (path == "/Korvane/v1/feedback") {
        feedbacks_ << record.plain;
        // feedbackCode_ decides whether the feedback is accepted; it is recorded either way.
        const bool accepted = feedbackCode_ == "000000";
        return json{{"code", text(feedbackCode_)},
                    {"desc", accepted ? "success" : "feedback refused"},
                    {"success", accepted},
                    {"traceId", "t1"}};
    }
    // The grant points the upload back at this server's /storage/upload.
    if (path == "/cloud/v2/authorization")
        return envelope(json{{"path", text("audio/" + id)},
                             {"url", text(baseUrl() + "/storage/upload")},
                             {"appId", "fakeapp"},
                             {"accessKeyId", text("storage-key-" + id)},
                             {"utc", text(QString::number(QDateTime::currentSecsSinceEpoch()))},
                             {"uuid", text(account::crypto::uuidWithoutDashes())},
                             {"signature", text("storage-signature-" + id)}});
    if (path == "/storage/upload")
        return json{{"code", "000000"},
                    {"desc", "success"},
                    {"data", json{{"objectId", text("object-" + id)},
                                  {"etag", account::crypto::md5(request.body()).toHex().toStdString()}}},
                    {"sid", text("sid-" + id)}};
    // The doubled slash is part of the path that is matched.
    if (path == "/cloud//v2/upload/callback")
        return envelope(json{{"privateCloudStorage", false},
                             {"projectId", text("project-" + id)},
                             {"cloudProjectId", text("cloud-" + id)},
                             {"userId", "0"}});
    if (path == "/VarnekAIService/v1/varnekOrders")
        return ist(json{{"orderId", text("order-" + id)}, {"workTime", true}, {"success", true}});
    if (path.startsWith("/VarnekAIService/v1/varnekAudios/") && path.endsWith("/transcriptResults")) {
        // A fixed one-sentence transcript, returned with status 2.
        json sentence{{"sc", 0.98},          {"si", 0},    {"speaker", "1"},      {"index", 0},
                      {"startTime", 0},      {"rl", "cn"}, {"rlName", "中文"},    {"endTime", 1500},
                      {"content", "你好。"}, {"type", 0},  {"imageUrl", nullptr}, {"objectId", nullptr}};
        return ist(json{
            {"transcriptResult",
             json{
                 {"issmooth", true}, {"issubtitles", false}, {"layerCount", 1}, {"datalist", json::array({sentence})}}},
            {"status", 2},
            {"failType", nullptr},
            {"translateResult", nullptr}});
    }
    return nullptr;
}

// ---- telemetry ----

void FakeCloud::handleTelemetry(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record) {
    auto violation = [&](const QString& what) { violations_ << what + " on /log"; };
    const QByteArray& body = record.body;
    const QUrlQuery query(request.url());
    for (const char* key : {"product", "size", "source", "pv", "appid", "platform"})
        if (!query.hasQueryItem(key)) violation(QStringLiteral("missing query ") + key);
    // The size must be the body length in KiB, rounded up. Example: a 1025-byte body needs size 2.
    if (query.queryItemValue("size").toInt() != int((body.size() + 1023) / 1024)) violation("bad size");
    json opened;
    // Layout: byte 0x01, a 4-byte big-endian length n, the n-byte RSA-encrypted AES key, byte
    // 0x02, a 4-byte length m, then m bytes of AES-ECB-encrypted gzip JSON.
    if (body.size() >= 10 && body[0] == 0x01) {
        const quint32 n = qFromBigEndian<quint32>(body.constData() + 1);
        // 10 + n bytes must be present before the second length at 6 + n can be read.
        if (body.size() >= qsizetype(10 + n) && body[5 + n] == 0x02) {
            const quint32 m = qFromBigEndian<quint32>(body.constData() + 6 + n);
            EVP_PKEY* key = privateKeyFromDer(QByteArray::fromBase64(kTelemetryPrivateKey));
            const QByteArray aesKey = rsaDecrypt(key, body.mid(5, n));
            EVP_PKEY_free(key);
            const QByteArray zipped = account::crypto::aes128(AesMode::Ecb, false, aesKey, {}, body.mid(10 + n, m));
            opened = json::parse(gunzip(zipped).toStdString(), nullptr, false);
            // Trailing bytes, or an m longer than what is present, are reported as a violation but
            // do not stop the parse.
            if (qsizetype(10 + n + m) != body.size()) violation("bad envelope length");
        }
    }
    // Also reached when the header bytes do not match, since `opened` then stays null.
    if (opened.is_discarded() || !opened.is_object()) {
        violation("envelope not readable");
        reply(request, socket, 400, R"({"code":"400","desc":"bad envelope"})");
        return;
    }
    record.plain = opened;
    telemetry_ << opened;
    reply(request, socket, 200, R"({"code":"0","desc":"ok"})");
}

// ---- upgrade service ----

void FakeCloud::handleUpgrade(const QHttpServerRequest& request, QTcpSocket* socket, RecordedRequest& record) {
    // Any /packages/ path returns the same bytes, whatever the file name.
    if (record.path.startsWith("/packages/")) {
        reply(request, socket, 200, package_, "application/octet-stream");
        return;
    }
    record.plain = json::parse(record.body.toStdString(), nullptr, false);
    if (record.plain.is_discarded()) record.plain = nullptr;
    // The request is still answered when unsigned.
    if (!record.headers.value("authorization").startsWith("hardware ")) violations_ << "unsigned upgrade request";
    // Always offers version 9.9.9, with the MD5 and size of package_, so the client can verify
    // what it downloads.
    json answer{{"code", "000000"},
                {"message", "success"},
                {"data", json{{"version", "9.9.9"},
                              {"url", text(baseUrl() + "/packages/Tallivox-9.9.9.deb")},
                              {"md5", account::crypto::md5(package_).toHex().toStdString()},
                              {"size", package_.size()}}}};
    reply(request, socket, 200, QByteArray::fromStdString(answer.dump()));
}

}  // namespace fake_cloud
