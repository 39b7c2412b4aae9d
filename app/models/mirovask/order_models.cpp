/*
 * Converts the transcription-order structs to and from JSON. Requests are only written; replies
 * are read by fromJson and can be written back by toJson. Optional lists and raw results are
 * written as null when absent, so absent (null) and empty ([]) stay distinct across a round trip.
 * Sentence scores and indices are read leniently from numbers or text. Object fields and the
 * sentence list are type-checked, and a wrong type raises WireFormatError.
 */
#include "order_models.h"

#include <cmath>

namespace app {
using wire::json;
using wire::orNull;
using wire::text;

json OrderCreateFile::toJson() const {
    return json{
        {"fileName", text(fileName)}, {"fileSize", fileSize}, {"duration", duration}, {"objectId", text(objectId)}};
}

json OrderCreateRequest::toJson() const {
    // files stays null when no list is set. An engaged but empty list is sent as [], so the two
    // cases differ on the wire.
    json fileList = nullptr;
    if (files) {
        fileList = json::array();
        for (const OrderCreateFile& f : *files) fileList.push_back(f.toJson());
    }
    return json{{"orderType", orNull(orderType)},
                {"orderName", text(orderName)},
                {"orderFrom", orNull(orderFrom)},
                {"audioSource", audioSource},
                {"files", fileList},
                {"language", text(language)},
                {"languageType", languageType},
                {"hotWords", hotWords},
                {"hotWordId", hotWordId},
                {"candidate", candidate},
                {"roleNum", roleNum},
                {"roleType", orNull(roleType)},
                {"keyWords", keyWords},
                {"subtitleCount", orNull(subtitleCount)},
                {"translateLanguage", text(translateLanguage)},
                {"needSms", needSms},
                {"smsPhone", smsPhone},
                {"outputType", orNull(outputType)},
                {"professionalField", professionalField},
                {"minSegNum", minSegNum},
                {"maxSegNum", maxSegNum},
                {"segWeight", segWeight},
                {"procType", orNull(procType)},
                {"featureIds", featureIds},
                {"soundBearingObjectId", soundBearingObjectId},
                {"audioType", audioType},
                {"urlLink", urlLink},
                {"soundBearingUrl", soundBearingUrl},
                {"projectId", projectId},
                {"recordingMode", recordingMode},
                {"startTime", startTime},
                {"sn", sn}};
}

OrderCreateResponse OrderCreateResponse::fromJson(const json& j) {
    // The braced initializer follows the member order orderId, workTime, success. All three keys
    // go through required readers, and workTime is read as a boolean.
    return {wire::requiredText(j, "orderId"), wire::requiredBool(j, "workTime"), wire::requiredBool(j, "success")};
}

json OrderCreateResponse::toJson() const {
    return json{{"orderId", text(orderId)}, {"workTime", workTime}, {"success", success}};
}

namespace {
// "sc": a real; an integer becomes a real; other values are parsed from their text, and text that
// is no number fails the parse.
std::optional<double> scoreValue(const json& j) {
    auto it = j.find("sc");
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    // A string is parsed as it is. Any other value, such as true or an array, is first turned back
    // into its JSON text, so the text "true" fails to parse and throws.
    const std::string s = it->is_string() ? it->get<std::string>() : it->dump();
    bool ok = false;
    double value = QString::fromStdString(s).trimmed().toDouble(&ok);
    // Text like " 0.85 " gives 0.85 after trimming. Text that parses to infinity or NaN is
    // refused, just like text that is no number.
    if (!ok || !std::isfinite(value)) throw wire::WireFormatError("\"sc\" is no number: " + s);
    return value;
}

// "si": an integer; a real is cut; other values are parsed from their text, nothing when that fails.
std::optional<int64_t> sentenceIndexValue(const json& j) {
    auto it = j.find("si");
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (it->is_number()) return wire::integerValue(*it, "si");
    const std::string s = it->is_string() ? it->get<std::string>() : it->dump();
    bool ok = false;
    qlonglong value = QString::fromStdString(s).trimmed().toLongLong(&ok);
    // Unlike sc, a bad value does not throw: "12" gives 12, while "1.5" or the text of true fails
    // toLongLong and gives nothing.
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// Reads optional raw JSON. An absent or null key gives nothing, an object is returned whole as a
// copy, and any other type throws.
std::optional<json> optionalAny(const json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) throw wire::WireFormatError(std::string("\"") + key + "\" is not an object");
    return *it;
}
}  // namespace

IstStructInfo IstStructInfo::fromJson(const json& j) {
    IstStructInfo i;
    // sc and si use the lenient readers above. Only startTime and endTime go through required
    // readers; every other key may be missing.
    i.sc = scoreValue(j);
    i.si = sentenceIndexValue(j);
    i.speaker = wire::optionalText(j, "speaker");
    i.index = wire::optionalInt(j, "index");
    i.startTime = wire::requiredNumber(j, "startTime");
    i.rl = wire::optionalText(j, "rl");
    i.rlName = wire::optionalText(j, "rlName");
    i.endTime = wire::requiredNumber(j, "endTime");
    i.content = wire::optionalText(j, "content");
    i.type = wire::optionalInt(j, "type");
    i.imageUrl = wire::optionalText(j, "imageUrl");
    i.objectId = wire::optionalText(j, "objectId");
    return i;
}

json IstStructInfo::toJson() const {
    return json{{"sc", orNull(sc)},       {"si", orNull(si)},           {"speaker", text(speaker)},
                {"index", orNull(index)}, {"startTime", startTime},     {"rl", text(rl)},
                {"rlName", text(rlName)}, {"endTime", endTime},         {"content", text(content)},
                {"type", orNull(type)},   {"imageUrl", text(imageUrl)}, {"objectId", text(objectId)}};
}

IstStruct IstStruct::fromJson(const json& j) {
    IstStruct s;
    s.issmooth = wire::optionalBool(j, "issmooth");
    s.issubtitles = wire::optionalBool(j, "issubtitles");
    s.layerCount = wire::optionalInt(j, "layerCount");
    auto it = j.find("datalist");
    // An absent or null list leaves datalist unset. An empty array gives an engaged empty list,
    // which toJson writes back as [] rather than null.
    if (it != j.end() && !it->is_null()) {
        if (!it->is_array()) throw wire::WireFormatError("\"datalist\" is not a list");
        s.datalist.emplace();
        // Each item is read in order with IstStructInfo::fromJson. An exception from any item ends
        // the whole read, and no partial list is returned.
        for (const json& item : *it) s.datalist->append(IstStructInfo::fromJson(item));
    }
    return s;
}

json IstStruct::toJson() const {
    json list = nullptr;
    if (datalist) {
        list = json::array();
        for (const IstStructInfo& i : *datalist) list.push_back(i.toJson());
    }
    return json{{"issmooth", orNull(issmooth)},
                {"issubtitles", orNull(issubtitles)},
                {"layerCount", orNull(layerCount)},
                {"datalist", list}};
}

OrderResultResponse OrderResultResponse::fromJson(const json& j) {
    OrderResultResponse r;
    // The transcript and translation results are kept as raw JSON objects and are not parsed here;
    // a non-object value throws.
    r.transcriptResult = optionalAny(j, "transcriptResult");
    r.status = wire::optionalInt(j, "status");
    r.failType = wire::optionalInt(j, "failType");
    r.translateResult = optionalAny(j, "translateResult");
    return r;
}

json OrderResultResponse::toJson() const {
    // An absent result is written as null, which fromJson reads back as absent again.
    return json{{"transcriptResult", transcriptResult.value_or(json(nullptr))},
                {"status", orNull(status)},
                {"failType", orNull(failType)},
                {"translateResult", translateResult.value_or(json(nullptr))}};
}

}  // namespace app
