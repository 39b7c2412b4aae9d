#pragma once
// The telemetry reporter. Builders fill an event's user map; reportEvent stamps it and hands it to
// a small pool of senders, which enclose it (gzip, AES, RSA) and POST it to the telemetry endpoint.
// The queue is capped: events beyond it are dropped and counted in the log. Nothing is retried.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace app {

class LogReportUtils {
public:
    static constexpr int kSenders = 2;
    static constexpr int kQueueCap = 64;

    static void firstStartupReportLog();
    static void authReportLog(const QString& eventId, const std::optional<QString>& account = std::nullopt,
                              const QVariantMap& extraFields = {});
    static void settingReportLog(const QString& eventId, const QVariantMap& extraFields = {});
    static void fileReportLog(const QString& eventId, const std::optional<QString>& fileId = std::nullopt,
                              const std::optional<QString>& fileType = std::nullopt,
                              const QVariantMap& extraFields = {});
    static void recordReportLog(const QString& eventId, const std::optional<QString>& account, const QString& audioId,
                                const QString& model, const QString& sceneMode, const QString& sn,
                                const QVariantMap& extraFields = {});
    static void recordSettingReportLog(const QString& eventId, const QString& model, const QString& sn,
                                       const std::optional<QString>& audioId = std::nullopt,
                                       const QVariantMap& extraFields = {}, bool hasPlatform = true);
    static void deviceReportLog(const std::optional<QString>& account, const QString& eventId, const QString& model,
                                const QString& sn, const QVariantMap& extraFields = {});
    static void switchDeviceReportLog(const std::optional<QString>& account, const QString& afterSn,
                                      const QString& beforeSn, const QString& eventId,
                                      const QVariantMap& extraFields = {});

    // Adds "sid" and queues the event; fire-and-forget.
    static void reportEvent(const QString& id, const nlohmann::ordered_json& udmap);
    // The header values, filled once per process.
    static void init();
    static nlohmann::ordered_json headerMap();
    // The request body before encryption: {"header": H, "body": [{"event": [E]}]}.
    static QByteArray requestBody(const nlohmann::ordered_json& header, const nlohmann::ordered_json& event);
    // "size": the encrypted length in KiB, rounded up.
    static int sizeInKiB(qsizetype encryptedBytes);

    // Tests observe what passes through.
    static int acceptedEvents();
    static QString lastEventId();
    static nlohmann::ordered_json lastEvent();
    static int droppedEvents();
    // Every sender's answer ("埋点返回: " in the log: the reply masked and bounded, or the reason it
    // failed) also reaches this observer, on the event loop.
    static void setAnswerObserver(std::function<void(const QString&)> observer);
    // Tests: shorter bounds for the senders' exchanges.
    static void setSendTimeoutsMs(int connectMs, int overallMs);
    // Tests: forget the header values.
    static void resetForTest();
};

}  // namespace app
