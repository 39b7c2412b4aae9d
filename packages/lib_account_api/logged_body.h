#pragma once
// The part of a reply body that a log line shows: secrets masked, at most kMaxChars characters, a
// longer body cut there with its length added; of a body that is no JSON, only why and its length.
// Only what is shown is masked and printed, so a large body costs little more than a small one.
// Shared by the account client and the application's HTTP clients.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace account {

class LoggedBody {
public:
    static constexpr qsizetype kMaxChars = 4096;

    // `parsed` is the body's JSON, discarded when the body is none: the masked JSON is shown. Of a
    // body that is no JSON (text, JSON cut short or nested too deep) nothing is shown but
    // `parseError` (where the parse stopped; found again when not given) and its length.
    static QString text(const QByteArray& body, const nlohmann::ordered_json& parsed, const QString& parseError = {});
    // Parses the body itself.
    static QString text(const QByteArray& body);
    // A text taken from a reply (a message member): masked (as JSON where it holds JSON), cut at
    // kMaxChars with its length added.
    static QString text(const QString& replyText);
};

}  // namespace account
