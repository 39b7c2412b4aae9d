#pragma once
// Agreement texts come from the business service and are shown as rich text. They are parsed as
// HTML and written out again from an allow-list: text, formatting, lists, tables and http(s)
// links stay; everything else (scripts, frames, pictures, style sheets, event attributes, CSS
// functions, unknown tags) is dropped or reduced to its text. Nothing is copied through as
// source text, so no removal can join pieces into a new tag. What Qt lays out slowly or past the
// viewer's edge is bounded on the way: tables nest at most four deep and lists six (deeper ones
// become blocks of their text), the first sixteen font families are kept, a style keeps the last
// declaration of each property, and long runs without a place to break a line get one
// (PolicyRunBreaker).
#include <QString>
#include <functional>
#include <memory>

namespace app {

class PolicyDocument;

class PolicyHtml {
public:
    static QString sanitized(const QString& html);

    // A sanitized agreement built for the viewer, or why it cannot be shown (PolicyLayoutBound).
    struct Prepared {
        QString html;
        QString refusal;                           // empty when it can be shown
        std::shared_ptr<PolicyDocument> document;  // when it can be shown; it lives on the event loop
        bool stopped = false;                      // a stop was asked first: nothing else is set
    };
    // Asked now and then while preparing; true ends the preparation early.
    using StopRequested = std::function<bool()>;
    // Refuses what would take too long to build before building it; may take a while for a long
    // text, so the viewer runs it on a worker (PolicyPreparation).
    static Prepared prepared(const QString& html, const StopRequested& stopRequested = {});
};

}  // namespace app
