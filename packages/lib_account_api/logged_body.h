#pragma once
// The part of a reply body that a log line shows: secrets masked, at most kMaxChars characters, a
// longer body cut there with its length added. Only what is shown is masked and printed, so a large
// body costs little more than a small one. Shared by the account client and the application's
// HTTP clients.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace account {

class LoggedBody {
public:
    static constexpr qsizetype kMaxChars = 4096;

    // `parsed` is the body's JSON, discarded when the body is none: the masked JSON is shown, or
    // for other text its masked beginning.
    static QString text(const QByteArray& body, const nlohmann::ordered_json& parsed);
    // Parses the body itself.
    static QString text(const QByteArray& body);
    // A text taken from a reply (a message member): masked, cut at kMaxChars with its length added.
    static QString text(const QString& replyText);
};

}  // namespace account
