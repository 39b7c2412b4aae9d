#pragma once
// Agreement texts come from the business service and are shown as rich text. They are parsed as
// HTML and written out again from an allow-list: text, formatting, lists, tables and http(s)
// links stay; everything else (scripts, frames, pictures, style sheets, event attributes, CSS
// functions, unknown tags) is dropped or reduced to its text. Nothing is copied through as
// source text, so no removal can join pieces into a new tag.
#include <QFuture>
#include <QString>

namespace app {

class PolicyHtml {
public:
    static QString sanitized(const QString& html);
    // The same on a worker thread: a reply may be megabytes long.
    static QFuture<QString> sanitizedAsync(QString html);
};

}  // namespace app
