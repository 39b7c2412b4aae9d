#pragma once
// The recognition service's result messages. Parsing is strict: a required key that is missing,
// a value of the wrong type or a number that does not fit its field throws AstParseError.
#include <QList>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace app {

class AstParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AstStructCwResponse {
    double sc = 0;
    QString w;   // the word or characters
    QString wp;  // the word's kind; "g" marks a segment break
    QString rl;
    int64_t wb = 0;
    double wc = 0;
    int64_t we = 0;

    static AstStructCwResponse fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toJson() const;
};

struct AstStructWsResponse {
    QList<AstStructCwResponse> cw;
    int64_t wb = 0;
    int64_t we = 0;

    static AstStructWsResponse fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toJson() const;
};

struct AstResultResponse {
    std::optional<int64_t> bg;  // start, milliseconds from the session start
    std::optional<bool> ls;
    std::optional<int64_t> sn;
    std::optional<int64_t> type;  // 0 final, anything else partial
    std::optional<int64_t> ed;    // end, milliseconds
    std::optional<QList<AstStructWsResponse>> ws;
    std::optional<QString> dst;  // translated text
    std::optional<QString> src;
    std::optional<QString> isParagraphEnd;  // "is_paragraph_end": "1" ends a paragraph

    bool isFinal() const { return type == 0; }
    static AstResultResponse fromJson(const nlohmann::json& json);
    // Only the present keys.
    nlohmann::ordered_json toJson() const;
};

struct AstBaseResponse {
    QString action;
    QString contextId;
    AstResultResponse result;
    QString sessionId;
    QString type;  // "transcript" or "translate"

    static AstBaseResponse fromJson(const nlohmann::json& json);
    nlohmann::ordered_json toJson() const;
};

namespace ast_json {
// Field readers shared by the records: they throw AstParseError naming the key.
const nlohmann::json& required(const nlohmann::json& object, const char* key);
QString text(const nlohmann::json& value, const char* key);
// Any JSON number, its fraction cut off; it must fit in 64 bits.
int64_t integer(const nlohmann::json& value, const char* key);
double real(const nlohmann::json& value, const char* key);
}  // namespace ast_json

}  // namespace app
