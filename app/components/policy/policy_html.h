#pragma once
// Agreement texts come from the business service and are shown as rich text. They are parsed as
// HTML and written out again from an allow-list: text, formatting, lists, tables and http(s)
// links stay; everything else (scripts, frames, pictures, style sheets, event attributes, CSS
// functions, unknown tags) is dropped or reduced to its text. Nothing is copied through as
// source text, so no removal can join pieces into a new tag. What Qt lays out slowly is bounded
// on the way: tables nest at most four deep (deeper ones become blocks of their text), and long
// runs without a place to break a line get one (PolicyRunBreaker).
#include <QFuture>
#include <QString>

namespace app {

class PolicyHtml {
public:
    static QString sanitized(const QString& html);

    // A sanitized agreement ready for the viewer, or why it cannot be shown (PolicyLayoutBound).
    struct Prepared {
        QString html;
        QString refusal;  // empty when it can be shown
    };
    static Prepared prepared(const QString& html);
    // The same on a worker thread: a reply may be megabytes long.
    static QFuture<Prepared> preparedAsync(QString html);
};

}  // namespace app
