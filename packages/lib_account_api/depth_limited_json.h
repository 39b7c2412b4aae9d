#pragma once
// Parses JSON that comes from outside (a service's reply, a stored document, a journal line) with
// a bound on its nesting. Values are walked recursively once parsed (copied, printed, compared),
// so a reply nested a million levels deep would exhaust the stack of whatever thread walks it;
// deeper nesting than any real document has is refused as malformed instead. Shared by the
// account client and the application's readers.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace account {

class DepthLimitedJson {
public:
    // Arrays and objects nested deeper than this are refused.
    static constexpr int kMaxDepth = 512;

    // The parsed value; a discarded one when the text is no JSON or nests too deep, with the
    // reason in `error` when given.
    static nlohmann::ordered_json parse(const char* begin, const char* end, QString* error = nullptr);
    static nlohmann::ordered_json parse(const QByteArray& text, QString* error = nullptr);
    // The reason given for nesting beyond kMaxDepth.
    static QString tooDeepReason();
};

}  // namespace account
