#pragma once
// One frame from the recognition service, sorted: the session start, an error report, a result,
// or a frame that cannot be read (with the reason). Reading never throws.
#include <QByteArray>
#include <QString>

#include "ast_response.h"

namespace app {

struct AstMessage {
    enum class Kind { Started, Error, Result, ParseError };

    Kind kind = Kind::ParseError;
    QString sessionId, contextId;  // Started
    AstBaseResponse response;      // Result
    QString error;                 // ParseError: why
    QString raw;                   // the frame as text (a binary frame's bytes read as UTF-8)

    // Deeper nesting than any message of the service has is refused before it is decoded.
    static constexpr int kMaxDepth = 16;

    // `errorAction`: whether "action" "error" is its own kind (the transcribe session) or read as
    // a result like any other message (the translation session).
    static AstMessage parse(const QByteArray& frame, bool isText, bool errorAction);
    // A recording controller's reading of a frame: parsed as its session kind wants and logged
    // under its tag (a parse error or an error message at ERROR, the start and results at INFO).
    static AstMessage receive(const QByteArray& frame, bool isText, const QString& tag, bool transcribeSession);
};

}  // namespace app
