/*
 * Reports telemetry events one by one. Each report call assembles an event map, and reportEvent
 * stamps it, counts it and queues it on a small thread pool. A pool thread wraps the event with
 * the process-wide header, encrypts it, posts it and waits for the answer in its own event loop.
 * The answer is posted back to the application object's thread, logged and passed to an optional
 * observer. The header is built once on first use; the counters, the last event and the observer
 * live in one shared state that the accessors read.
 */
#include "log_report_utils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QUrlQuery>
#include <atomic>
#include <cstdio>

#include "build_settings.h"
#include "encrypter.h"
#include "lib_account_api/bounded_reply.h"
#include "lib_account_api/device_util.h"
#include "lib_account_api/logged_body.h"
#include "lib_account_api/service_urls.h"
#include "log_util.h"
#include "network_util.h"
#include "store/user_info.h"
#include "utils/clock.h"
#include "utils/date_util.h"

namespace app {
namespace {
using json = nlohmann::ordered_json;
constexpr const char* kLogReportUtilsTag = "LogReportUtils";

// Touched from the thread that calls reportEvent and from the answer callback queued to the
// application object; pool threads work on copies of the header and event.
struct ReporterState {
    bool initialized = false;
    json header;
    int accepted = 0;
    int dropped = 0;
    QString lastId;
    json lastEvent;
    std::function<void(const QString&)> observer;
};
ReporterState& reporterState() {
    static ReporterState s;
    return s;
}
// Atomic: queued is raised by reportEvent and lowered by pool threads, and the timeouts are set on
// one thread and read on pool threads.
std::atomic<int> queued{0};
std::atomic<int> sendConnectMs{5000}, sendOverallMs{15000};

QThreadPool& senders() {
    // Created on first use and never deleted. At most kSenders threads send at once, and an idle
    // thread ends after 30 s.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(LogReportUtils::kSenders);
        p->setExpiryTimeout(30000);
        // Queued events are dropped at exit; the ones on the way get a moment to finish.
        qAddPostRoutine([] {
            senders().clear();
            senders().waitForDone(3000);
        });
        return p;
    }();
    return *pool;
}

json jsonText(const QString& value) { return value.toStdString(); }
// null in the JSON when the user has no phone, so the account key is present either way.
json accountOfUser() {
    const auto& phone = UserInfo::instance().phone;
    return phone ? jsonText(*phone) : json(nullptr);
}
QString now() { return DateUtil::formatDate(Clock::now()); }
QString version() { return account::DeviceUtil::getVersionName(); }

json variantJson(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return nullptr;
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    // Every integer type becomes a signed 64-bit number; any type not listed goes in as the text
    // QVariant::toString gives.
    case QMetaType::ULongLong: return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return value.toDouble();
    default: return jsonText(value.toString());
    }
}

void addExtras(json& udmap, const QVariantMap& extras) {
    // Runs after the fixed keys are set, so an extra with the same name replaces one; for example,
    // an extra "time" overrides the report's own time.
    for (auto it = extras.begin(); it != extras.end(); ++it) udmap[it.key().toStdString()] = variantJson(it.value());
}

// The sender: encloses one event and posts it; answers with the reply text or the reason.
// Debug builds print the request on the console; never the application log.
void debugPrint(const char* label, const QByteArray& text) {
#ifndef QT_NO_DEBUG
    std::printf("%s%s\n", label, text.constData());
#else
    Q_UNUSED(label);
    Q_UNUSED(text);
#endif
}

QString deliver(const json& header, const json& event, const json& query) {
    // Checked first because the answer is later posted to the application object; with the
    // application gone, nothing is sent.
    if (!QCoreApplication::instance()) return QStringLiteral("异常: the application has ended");
    try {
        const QByteArray body = LogReportUtils::requestBody(header, event);
        debugPrint("body=:", body);
        std::optional<QByteArray> enclosed = Encrypter::encrypt1_1(body);
        // An encryption failure is returned as the answer text, not thrown.
        if (!enclosed) return QStringLiteral("加密失败");
        QUrl url(account::ServiceUrls::telemetry() + "/log");
        QUrlQuery q;
        q.addQueryItem("product", "salog");
        // size is the encrypted length in KiB, rounded up by sizeInKiB.
        q.addQueryItem("size", QString::number(LogReportUtils::sizeInKiB(enclosed->size())));
        q.addQueryItem("source", "daas");
        q.addQueryItem("pv", "1.1");
        // get<std::string> throws when a value is not a string; the catch below turns that into
        // the answer text.
        q.addQueryItem("appid", QString::fromStdString(query["appid"].get<std::string>()));
        q.addQueryItem("platform", QString::fromStdString(query["platform"].get<std::string>()));
        url.setQuery(q);
        debugPrint("url=:", url.toString().toUtf8());
        QNetworkRequest request(url);
        for (const auto& [key, value] : header.items()) {
            // String values go out as they are, and the udp object as "{cpu: ..., memory: ...}"
            // with a missing part left empty. Any other value goes out as its compact JSON text.
            QString v = value.is_string() ? QString::fromStdString(value.get<std::string>())
                        : key == "udp"    ? "{cpu: " + QString::fromStdString(value.value("cpu", "")) +
                                             ", memory: " + QString::fromStdString(value.value("memory", "")) + "}"
                                       : QString::fromStdString(value.dump());
            // One bad header value stops the whole send, because a line break would split the
            // header.
            if (v.contains('\r') || v.contains('\n'))
                return "异常: header " + QString::fromStdString(key) + " holds a line break";
            request.setRawHeader(QByteArray::fromStdString(key), v.toUtf8());
        }
        request.setRawHeader("Accept", "application/json");
        // The report needs no content type, but Qt puts a form type on a POST without one: the
        // sealed bytes are named for what they are instead.
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        // The manager and the loop are local to this pool thread. exec blocks until watchReply's
        // callback quits the loop, so deliver returns only after that callback has set the answer.
        QNetworkAccessManager network;
        QEventLoop loop;
        QString answer;
        // The timeouts are read at this point, so setSendTimeoutsMs affects only sends that start
        // afterwards; the reply is capped at 256 KiB.
        account::watchReply(network.post(request, *enclosed),
                            account::ExchangeBounds{sendConnectMs.load(), sendOverallMs.load(), 256 * 1024},
                            [&](const account::ExchangeOutcome& outcome) {
                                // The answer goes to the log: masked and bounded, made here on the sender.
                                answer = outcome.kind == account::ExchangeOutcome::Kind::Reply
                                             ? account::LoggedBody::text(outcome.body)
                                             : "异常: " + outcome.error;
                                loop.quit();
                            });
        loop.exec();
        debugPrint("", answer.toUtf8());
        return answer;
    } catch (const std::exception& e) {
        return "异常: " + QString::fromUtf8(e.what());
    }
}
}  // namespace

void LogReportUtils::init() {
    ReporterState& s = reporterState();
    // Runs once per process, or again after resetForTest; the header keeps the values of the
    // moment it is built, client_ts included.
    if (s.initialized) return;
    json header;
    header["platform"] = "linux";
    const QString versionName = version();
    // Only a null string becomes "unknown"; an empty but non-null one is sent empty.
    header["app_ver"] = jsonText(versionName.isNull() ? QStringLiteral("unknown") : versionName);
    header["os_release"] = jsonText(account::DeviceUtil::getOSVersion());
    header["client_ts"] = std::to_string(QDateTime::currentMSecsSinceEpoch());
    header["appid"] = build_settings::kTelemetryAppId;
    const QString duid = account::DeviceUtil::getDeviceId();
    header["duid"] = jsonText(duid.isNull() ? QStringLiteral("unknown") : duid);
    header["net_type"] = jsonText(NetworkUtil::getNetworkType());
    header["udp"] = json{{"cpu", jsonText(account::DeviceUtil::getMacCpuModel())},
                         {"memory", jsonText(account::DeviceUtil::getMacMemoryInfo())}};
    s.header = header;
    s.initialized = true;
}

json LogReportUtils::headerMap() {
    init();
    return reporterState().header;
}

QByteArray LogReportUtils::requestBody(const json& header, const json& event) {
    // Shape: {"header": header, "body": [{"event": [event]}]}, one event per request.
    json body{{"header", header}, {"body", json::array({json{{"event", json::array({event})}}})}};
    // Compact output; invalid UTF-8 in a string is replaced instead of making dump throw.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Rounds up: 0 bytes give 0, 1 to 1024 give 1, and 1025 give 2.
int LogReportUtils::sizeInKiB(qsizetype bytes) { return int((bytes + 1023) / 1024); }

void LogReportUtils::reportEvent(const QString& id, const json& udmap) {
    ReporterState& s = reporterState();
    // accepted, lastId and lastEvent count every call, including ones later dropped or stopped by
    // a failed init.
    ++s.accepted;
    s.lastId = id;
    // The header first: the event's time is taken after it, so no event of the process is older
    // than the header's client_ts.
    bool initialized = true;
    try {
        init();
    } catch (const std::exception& e) {
        LogUtil::error(kLogReportUtilsTag, "埋点初始化失败: " + QString::fromUtf8(e.what()));
        initialized = false;
    }
    json event{{"id", jsonText(id)}, {"udmap", udmap}, {"sid", std::to_string(QDateTime::currentMSecsSinceEpoch())}};
    s.lastEvent = event;
    // A failed init leaves the state's initialized flag false, so the next report tries again.
    if (!initialized) return;
    // A full queue drops the event and counts it. queued is lowered by the pool thread once
    // delivery returns, whatever the answer.
    if (queued.load() >= kQueueCap) {
        ++s.dropped;
        LogUtil::warning(kLogReportUtilsTag, QStringLiteral("埋点队列已满, dropped events: %1").arg(s.dropped));
        return;
    }
    ++queued;
    const json header = s.header;
    const json query{{"appid", build_settings::kTelemetryAppId}, {"platform", header["platform"]}};
    // The task gets its own copies of header, event and query, so later changes to the shared
    // state do not reach an event already queued.
    senders().start([header, event, query] {
        const QString answer = deliver(header, event, query);
        --queued;
        // The answer is logged and handed to the observer on the application object's thread, not
        // on the pool thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer] {
                LogUtil::info(kLogReportUtilsTag, "埋点返回: " + answer);
                if (reporterState().observer) reporterState().observer(answer);
            },
            Qt::QueuedConnection);
    });
}

namespace {
// The tail of the account, recorder and switch events: the account (when given), the time, the
// platform and the version, then the caller's extra fields.
void reportWithAccountTimePlatform(const QString& eventId, json udmap, const std::optional<QString>& account,
                                   const QVariantMap& extraFields) {
    // These keys are set after the caller's own keys, so they replace any of the same name; the
    // extras still come last and can override them.
    if (account) udmap["account"] = jsonText(*account);
    udmap["time"] = jsonText(now());
    udmap["platform"] = "macos";
    udmap["version"] = jsonText(version());
    addExtras(udmap, extraFields);
    LogReportUtils::reportEvent(eventId, udmap);
}
}  // namespace

void LogReportUtils::firstStartupReportLog() {
    // Takes no account and no extras: the event holds only the time and the version.
    reportEvent("FD2501001001", json{{"time", jsonText(now())}, {"version", jsonText(version())}});
}

void LogReportUtils::authReportLog(const QString& eventId, const std::optional<QString>& account,
                                   const QVariantMap& extraFields) {
    reportWithAccountTimePlatform(eventId, json::object(), account, extraFields);
}

void LogReportUtils::settingReportLog(const QString& eventId, const QVariantMap& extraFields) {
    json udmap{{"account", accountOfUser()}, {"time", jsonText(now())}, {"version", jsonText(version())}};
    addExtras(udmap, extraFields);
    reportEvent(eventId, udmap);
}

void LogReportUtils::fileReportLog(const QString& eventId, const std::optional<QString>& fileId,
                                   const std::optional<QString>& fileType, const QVariantMap& extraFields) {
    json udmap{{"account", accountOfUser()}, {"time", jsonText(now())}, {"version", jsonText(version())}};
    if (fileId) udmap["fileId"] = jsonText(*fileId);
    // "transcribe" selects the first label; any other value, empty included, selects the second.
    if (fileType) udmap["fileType"] = *fileType == "transcribe" ? "录音转写" : "同声转译";
    addExtras(udmap, extraFields);
    reportEvent(eventId, udmap);
}

void LogReportUtils::recordReportLog(const QString& eventId, const std::optional<QString>& account,
                                     const QString& audioId, const QString& model, const QString& sceneMode,
                                     const QString& sn, const QVariantMap& extraFields) {
    // Unlike the device reports, this map carries no platform and no version.
    json udmap{{"model", jsonText(model)}, {"sn", jsonText(sn)}};
    if (account) udmap["account"] = jsonText(*account);
    udmap["time"] = jsonText(now());
    udmap["audioId"] = jsonText(audioId);
    udmap["sceneMode"] = jsonText(sceneMode);
    addExtras(udmap, extraFields);
    reportEvent(eventId, udmap);
}

void LogReportUtils::recordSettingReportLog(const QString& eventId, const QString& model, const QString& sn,
                                            const std::optional<QString>& audioId, const QVariantMap& extraFields,
                                            bool hasPlatform) {
    json udmap{
        {"model", jsonText(model)}, {"sn", jsonText(sn)}, {"account", accountOfUser()}, {"time", jsonText(now())}};
    if (audioId) udmap["audioId"] = jsonText(*audioId);
    // The platform is added only on request; the version always follows.
    if (hasPlatform) udmap["platform"] = "macos";
    udmap["version"] = jsonText(version());
    addExtras(udmap, extraFields);
    reportEvent(eventId, udmap);
}

void LogReportUtils::deviceReportLog(const std::optional<QString>& account, const QString& eventId,
                                     const QString& model, const QString& sn, const QVariantMap& extraFields) {
    json udmap{{"model", jsonText(model)}, {"sn", jsonText(sn)}};
    reportWithAccountTimePlatform(eventId, std::move(udmap), account, extraFields);
}

void LogReportUtils::switchDeviceReportLog(const std::optional<QString>& account, const QString& afterSn,
                                           const QString& beforeSn, const QString& eventId,
                                           const QVariantMap& extraFields) {
    // The model is fixed here, where deviceReportLog takes it from its caller.
    json udmap{{"model", "zx8"}, {"beforeSn", jsonText(beforeSn)}, {"afterSn", jsonText(afterSn)}};
    reportWithAccountTimePlatform(eventId, std::move(udmap), account, extraFields);
}

int LogReportUtils::acceptedEvents() { return reporterState().accepted; }
QString LogReportUtils::lastEventId() { return reporterState().lastId; }
json LogReportUtils::lastEvent() { return reporterState().lastEvent; }
int LogReportUtils::droppedEvents() { return reporterState().dropped; }
void LogReportUtils::setAnswerObserver(std::function<void(const QString&)> observer) {
    reporterState().observer = std::move(observer);
}
void LogReportUtils::setSendTimeoutsMs(int connectMs, int overallMs) {
    sendConnectMs = connectMs;
    sendOverallMs = overallMs;
}
// Clears only the header and its flag, so the next report rebuilds them; the counters, the last
// event, the observer and the queue count are kept.
void LogReportUtils::resetForTest() {
    reporterState().initialized = false;
    reporterState().header = json();
}

}  // namespace app
