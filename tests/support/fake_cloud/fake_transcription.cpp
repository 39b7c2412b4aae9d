/*
 * Serves the business service's transcription steps through one route added to FakeCloud,
 * answering authorization, upload callback, order creation and result polls by path and returning
 * null for any other path. Authorization hands each grant to its own FakeStorage, and the callback
 * and order checks ask that storage whether the object id and size match what was really uploaded.
 * Request shapes that deviate are recorded in violations_ but still answered. Refusal codes come
 * from codes_ through codeReply, and transport faults are set on FakeCloud by path. nextId_
 * numbers grants, projects and orders alike and advances only when a step is answered normally.
 */
#include "fake_transcription.h"

#include <QHttpServerRequest>
#include <QUrl>

#include "lib_account_api/crypto_primitives.h"

namespace fake_cloud {
namespace {
constexpr const char* kAuthorization = "/cloud/v2/authorization";
constexpr const char* kCallback = "/cloud//v2/upload/callback";
constexpr const char* kOrders = "/VarnekAIService/v1/varnekOrders";
constexpr const char* kResultsPrefix = "/VarnekAIService/v1/varnekAudios/";
constexpr const char* kResultsSuffix = "/transcriptResults";

// isText and isInt require the key and the exact JSON type, so a size sent as the text "4096"
// fails isInt.
json text(const QString& s) { return s.toStdString(); }
bool isText(const json& j, const char* key) { return j.contains(key) && j[key].is_string(); }
bool isInt(const json& j, const char* key) { return j.contains(key) && j[key].is_number_integer(); }

// si is taken as json so the group number can be a number or a text; speaker and rl both carry the
// same role.
json sentence(int index, double start, double end, json si, const char* role, const char* content) {
    return json{{"sc", 0.9},
                {"si", si},
                {"speaker", role},
                {"index", index},
                {"startTime", start},
                {"rl", role},
                {"rlName", "说话人" + std::string(role)},
                {"endTime", end},
                {"content", content},
                {"type", 0},
                {"imageUrl", nullptr},
                {"objectId", nullptr}};
}
json document(json list) {
    return json{{"issmooth", true}, {"issubtitles", false}, {"layerCount", 1}, {"datalist", list}};
}
}  // namespace

// Two sentences of speaker 1, then one of speaker 2 in the next sentence group: the second change
// of both marks gives two separators. Times carry fractions and the last group number is text.
json FakeTranscription::transcriptFixture() {
    // Sentences 0 and 1 share group 0 and role "1"; sentence 2 changes both, its group being the
    // text "1".
    return document(
        json::array({sentence(0, 0, 1520.6, 0, "1", "大家好。"), sentence(1, 1520.6, 3000, 0, "1", "今天开会。"),
                     sentence(2, 3200, 4800.9, "1", "2", "好的。")}));
}

json FakeTranscription::translationFixture() {
    return document(
        json::array({sentence(0, 0, 1520.6, 0, "1", "Hello everyone."),
                     sentence(1, 1520.6, 3000, 0, "1", "We meet today."), sentence(2, 3200, 4800.9, "1", "2", "OK.")}));
}

// The id is percent-encoded before joining, so an id such as "a/b" does not add a path segment;
// passing the result through QUrl gives the path in the form QUrl::path() produces, which is what
// setFault is keyed on.
QString FakeTranscription::resultPath(const QString& orderId) {
    const QString encoded =
        kResultsPrefix + QString::fromLatin1(QUrl::toPercentEncoding(orderId)) + QString(kResultsSuffix);
    return QUrl("http://127.0.0.1" + encoded).path();
}

// The storage listener takes any free port; its address reaches the client only through the
// authorization reply.
FakeTranscription::FakeTranscription(FakeCloud& cloud) : QObject(&cloud), cloud_(cloud) {
    storage_.start();
    cloud_.addBusinessRoute(
        [this](const QHttpServerRequest& request, const RecordedRequest& record) { return route(request, record); });
}

// setFault(Result) runs before orders_ is cleared so that the fault is also removed from the paths
// of orders already created; violations_ and nextId_ are kept.
void FakeTranscription::reset() {
    for (Step step : {Step::Authorization, Step::Callback, Step::Order, Step::Result}) setFault(step, Fault::None);
    storage_.setFault(FakeStorage::Fault::None);
    codes_.clear();
    pendingPolls_ = 1;
    translationLatePolls_ = 0;
    orderIdPrefix_ = QStringLiteral("order-");
    orders_.clear();
    polled_.clear();
}

void FakeTranscription::setFault(Step step, Fault fault) {
    switch (step) {
    case Step::Authorization: cloud_.setFault(kAuthorization, fault); break;
    case Step::Callback: cloud_.setFault(kCallback, fault); break;
    case Step::Order: cloud_.setFault(kOrders, fault); break;
    case Step::Result:
        resultFault_ = fault;
        // Orders created later get resultFault_ when they are created in route.
        for (auto it = orders_.cbegin(); it != orders_.cend(); ++it) cloud_.setFault(resultPath(it.key()), fault);
        break;
    // Upload faults live on the storage listener, set through storage().setFault.
    case Step::Upload: break;
    }
}

// A count of 0 means exhausted; a negative count is never decremented, so -1 refuses forever. With
// setCode(Order, "X", 2) the first two orders are refused and the third goes through. ist picks
// the envelope with "biz" used by the order and result steps.
json FakeTranscription::codeReply(Step step, bool ist) {
    auto it = codes_.find(step);
    if (it == codes_.end() || it->times == 0) return nullptr;
    if (it->times > 0) --it->times;
    const std::string code = it->code.toStdString();
    if (ist) return json{{"code", code}, {"desc", "refused"}, {"biz", nullptr}, {"traceId", "t-fail"}};
    return json{{"code", code}, {"success", false}, {"desc", "refused"}, {"data", nullptr}, {"traceId", "t-fail"}};
}

json FakeTranscription::route(const QHttpServerRequest& request, const RecordedRequest& record) {
    const QString path = record.path;
    const json& body = record.plain;
    auto violation = [&](const QString& what) { violations_ << what + " on " + path; };
    auto envelope = [](json data) {
        return json{{"code", "000000"}, {"success", true}, {"desc", "success"}, {"data", data}, {"traceId", "t1"}};
    };
    auto ist = [](json biz) { return json{{"code", "000000"}, {"desc", "success"}, {"biz", biz}, {"traceId", "t1"}}; };
    // The id is read before any increment, so a refused request does not use up a number.
    const int id = nextId_;

    if (path == kAuthorization) {
        // The body must have exactly three keys: an integer fileSize, code equal to "4" and a text
        // fileName.
        if (!body.is_object() || body.size() != 3 || !isInt(body, "fileSize") || body["code"] != "4" ||
            !isText(body, "fileName"))
            violation("bad authorization request");
        // Checks run before the refusal, so a refused request still has its shape recorded.
        if (json refusal = codeReply(Step::Authorization, false); !refusal.is_null()) return refusal;
        ++nextId_;
        // Fields in declaration order: path, appId, accessKeyId, utc (current seconds as text),
        // uuid and signature, the signature carrying '+', '/' and '='.
        StorageGrant grant{
            QStringLiteral("audio/%1").arg(id),       "fakeapp",
            QStringLiteral("storage-key-%1").arg(id), QString::number(QDateTime::currentSecsSinceEpoch()),
            account::crypto::uuidWithoutDashes(),     "sig+/=" + account::crypto::uuidWithoutDashes()};
        storage_.addGrant(grant);
        return envelope(json{{"path", text(grant.path)},
                             {"url", text(storage_.uploadUrl())},
                             {"appId", text(grant.appId)},
                             {"accessKeyId", text(grant.accessKeyId)},
                             {"utc", text(grant.utc)},
                             {"uuid", text(grant.uuid)},
                             {"signature", text(grant.signature)}});
    }
    if (path == kCallback) {
        // value() with a default avoids indexing a non-object body; files stays null then and the
        // shape check fails.
        const json files = body.is_object() ? body.value("cloudFileDTOS", json()) : json();
        if (!body.is_object() || body.size() != 14 || !files.is_array() || files.size() != 1)
            violation("bad callback request");
        else {
            const json& file = files[0];
            // A missing or non-text objectId is checked as an empty id.
            const QString objectId = isText(file, "objectId") ? QString::fromStdString(file["objectId"]) : QString();
            if (!storage_.hasObject(objectId))
                violation("callback for an object the storage does not hold");
            else if (!isInt(file, "originalSize") ||
                     file["originalSize"].get<qint64>() != storage_.objectSize(objectId))
                violation("callback size differs from the stored object");
            // The clientFileId check runs only when the overall shape was right.
            if (!isText(body, "clientFileId") || body["clientFileId"] == "") violation("callback without clientFileId");
        }
        if (json refusal = codeReply(Step::Callback, false); !refusal.is_null()) return refusal;
        ++nextId_;
        return envelope(json{{"privateCloudStorage", false},
                             {"projectId", text(QStringLiteral("project-%1").arg(id))},
                             {"cloudProjectId", text(QStringLiteral("cloud-%1").arg(id))},
                             {"userId", "0"}});
    }
    if (path == kOrders) {
        const json files = body.is_object() ? body.value("files", json()) : json();
        // The order body must have exactly 32 keys, one file with an integer duration and a text
        // language.
        if (!body.is_object() || body.size() != 32 || !files.is_array() || files.size() != 1 ||
            !isText(body, "language") || !isInt(files[0], "duration"))
            violation("bad order request");
        else if (!isText(files[0], "objectId") || !storage_.hasObject(QString::fromStdString(files[0]["objectId"])))
            violation("order for an object the storage does not hold");
        if (json refusal = codeReply(Step::Order, true); !refusal.is_null()) return refusal;
        ++nextId_;
        const QString orderId = orderIdPrefix_ + QString::number(id);
        // An order is a translation order when the body carries a text translateLanguage.
        orders_.insert(orderId, Order{body.is_object() && isText(body, "translateLanguage"), 0});
        // FakeCloud faults are keyed by path, so each new order's result path gets the stored
        // result fault.
        if (resultFault_ != Fault::None) cloud_.setFault(resultPath(orderId), resultFault_);
        return ist(json{{"orderId", text(orderId)}, {"workTime", true}, {"success", true}});
    }
    // The encoded path is used so that an order id with "/" must arrive as "%2F"; a raw slash
    // between prefix and suffix is reported.
    const QString encodedPath = request.url().path(QUrl::FullyEncoded);
    if (encodedPath.startsWith(kResultsPrefix) && encodedPath.endsWith(kResultsSuffix)) {
        const QString encodedId =
            encodedPath.mid(qsizetype(strlen(kResultsPrefix)),
                            encodedPath.size() - qsizetype(strlen(kResultsPrefix)) - qsizetype(strlen(kResultsSuffix)));
        if (encodedId.contains('/')) violation("order id not encoded");
        const QString orderId = QUrl::fromPercentEncoding(encodedId.toLatin1());
        // Every poll is logged, including refused ones and those for unknown orders.
        polled_ << orderId;
        if (request.query().queryItemValue("resultType") != "1") violation("bad resultType");
        if (json refusal = codeReply(Step::Result, true); !refusal.is_null()) return refusal;
        auto order = orders_.find(orderId);
        if (order == orders_.end())
            return json{{"code", "300404"}, {"desc", "no such order"}, {"biz", nullptr}, {"traceId", "t1"}};
        ++order->polls;
        // With pendingPolls_ 1 the first poll answers "processing" and the second returns results;
        // -1 keeps every poll pending.
        if (pendingPolls_ < 0 || order->polls <= pendingPolls_)
            return json{{"code", "300008"}, {"desc", "processing"}, {"biz", nullptr}, {"traceId", "t1"}};
        // With pendingPolls_ 1 and translationLatePolls_ 2, polls 2 and 3 of a translation order
        // come back ready with a null translateResult and poll 4 carries the translation.
        const bool late = order->translation && order->polls <= pendingPolls_ + translationLatePolls_;
        return ist(json{{"transcriptResult", transcriptFixture()},
                        {"status", 2},
                        {"failType", nullptr},
                        {"translateResult", order->translation && !late ? translationFixture() : json()}});
    }
    return nullptr;
}

}  // namespace fake_cloud
