/*
 * Sorts one websocket frame into a started, error, result or parse-error message. parse checks the
 * frame kind, bounds nesting with a character scan, decodes with nlohmann::json without
 * exceptions, then reads the action. receive calls parse and logs each kind under the caller's
 * tag. Every refusal goes through failedMessage, so the returned message keeps the raw text and
 * any fields already filled.
 */
#include "ast_message.h"

#include "lib_account_api/logged_body.h"
#include "models/json_values.h"
#include "utils/log_util.h"

namespace app {
namespace {

// The greatest nesting of arrays and objects, stopping early past the limit.
int nestingDepth(const QByteArray& text, int limit) {
    // depth counts the brackets open now and deepest its peak: `{"a":[1,"]"]}` gives 2, because
    // the "]" inside the string is skipped while inString is set.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // An escape covers only the next character, so `\"` does not close the string and
            // `\\"` does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stopping once the limit is passed returns limit + 1, which is enough for the
            // caller's test and spares scanning the rest of a large frame.
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// m is taken by value so raw, set before any check, survives into the error message.
AstMessage failedMessage(AstMessage m, const QString& why) {
    m.kind = AstMessage::Kind::ParseError;
    m.error = why;
    return m;
}

}  // namespace

AstMessage AstMessage::parse(const QByteArray& frame, bool isText, bool errorAction) {
    AstMessage m;
    m.raw = QString::fromUtf8(frame);
    if (!isText) return failedMessage(m, QStringLiteral("a binary frame"));
    // The scan runs before decoding, so a frame nested deeper than kMaxDepth is never handed to
    // the JSON parser.
    if (nestingDepth(frame, kMaxDepth) > kMaxDepth) return failedMessage(m, QStringLiteral("nesting too deep"));
    // With allow_exceptions false, invalid JSON yields a discarded value instead of throwing.
    nlohmann::json json = nlohmann::json::parse(frame.begin(), frame.end(), nullptr, false);
    if (json.is_discarded()) return failedMessage(m, QStringLiteral("not JSON"));
    if (!json.is_object()) return failedMessage(m, QStringLiteral("not a JSON object"));
    // Missing keys (AstParseError) and nlohmann type errors both become ParseError, so parse
    // itself never throws.
    try {
        const QString action = ast_json::text(ast_json::required(json, "action"), "action");
        if (action == QStringLiteral("started")) {
            m.sessionId = ast_json::text(ast_json::required(json, "sessionId"), "sessionId");
            m.contextId = ast_json::text(ast_json::required(json, "contextId"), "contextId");
            m.kind = Kind::Started;
        } else if (action == QStringLiteral("error") && errorAction) {
            m.kind = Kind::Error;
        } else {
            m.response = AstBaseResponse::fromJson(json);
            // The translation session reads a translated result by its text: one without it is
            // unreadable, not an empty translation.
            if (!errorAction && m.response.type == QStringLiteral("translate") && !m.response.result.dst)
                return failedMessage(m, QStringLiteral("missing key \"dst\""));
            m.kind = Kind::Result;
        }
    } catch (const AstParseError& e) {
        return failedMessage(m, QString::fromStdString(e.what()));
    } catch (const nlohmann::json::exception& e) {
        return failedMessage(m, QString::fromStdString(e.what()));
    }
    return m;
}

AstMessage AstMessage::receive(const QByteArray& frame, bool isText, const QString& tag, bool transcribeSession) {
    AstMessage m = parse(frame, isText, transcribeSession);
    switch (m.kind) {
    case Kind::ParseError:
        LogUtil::error(
            tag, "websocket message parse error! message: " + account::LoggedBody::text(frame) + ", e: " + m.error);
        break;
    case Kind::Started:
        LogUtil::info(tag, "onWebsocket started; sessionId: " + m.sessionId + ", contextId: " + m.contextId);
        break;
    case Kind::Error: LogUtil::error(tag, "error: " + account::LoggedBody::text(frame)); break;
    case Kind::Result:
        LogUtil::info(tag,
                      (transcribeSession ? QStringLiteral("ast transcribe result: ") : QStringLiteral("ast result: ")) +
                          QString::fromStdString(dumpJson(m.response.toJson())));
        break;
    }
    return m;
}

}  // namespace app
