#include "depth_limited_json.h"

namespace account {
namespace {
using json = nlohmann::ordered_json;

// nlohmann's own tree builder with a count of the open arrays and objects: past the bound it
// stops the parse, which then ends at once without reading further.
class DepthCountingBuilder : public nlohmann::detail::json_sax_dom_parser<json> {
    using Builder = nlohmann::detail::json_sax_dom_parser<json>;

public:
    explicit DepthCountingBuilder(json& result) : Builder(result, false) {}

    bool start_object(std::size_t size) { return open() && Builder::start_object(size); }
    bool end_object() {
        --depth_;
        return Builder::end_object();
    }
    bool start_array(std::size_t size) { return open() && Builder::start_array(size); }
    bool end_array() {
        --depth_;
        return Builder::end_array();
    }
    // The reason names the place, not the text there: that may be a secret or megabytes long.
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        syntaxError = QStringLiteral("the text is no JSON (at byte %1)").arg(position);
        return Builder::parse_error(position, token, e);
    }

    bool tooDeep = false;
    QString syntaxError;

private:
    bool open() {
        if (++depth_ <= DepthLimitedJson::kMaxDepth) return true;
        tooDeep = true;
        return false;
    }
    int depth_ = 0;
};
}  // namespace

QString DepthLimitedJson::tooDeepReason() {
    return QStringLiteral("the JSON nests deeper than %1 levels").arg(kMaxDepth);
}

json DepthLimitedJson::parse(const char* begin, const char* end, QString* error) {
    json result;
    DepthCountingBuilder builder(result);
    const bool parsed = json::sax_parse(begin, end, &builder, nlohmann::detail::input_format_t::json, true);
    if (parsed && !builder.is_errored()) return result;
    if (error) *error = builder.tooDeep ? tooDeepReason() : builder.syntaxError;
    return json(json::value_t::discarded);
}

json DepthLimitedJson::parse(const QByteArray& text, QString* error) {
    return parse(text.constData(), text.constData() + text.size(), error);
}

}  // namespace account
