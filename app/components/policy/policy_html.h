#pragma once
// Agreement texts come from the business service and are shown as rich text. Before they are
// shown, everything that would load something or run something is taken out: scripts, frames,
// embedded objects, pictures, linked style sheets, <base>/<meta>, background pictures, CSS url()
// and @import, and event attributes. Links stay; the viewer decides what a tap on one opens.
#include <QString>

namespace app {

class PolicyHtml {
public:
    static QString sanitized(const QString& html);
};

}  // namespace app
