/*
 * Maps each Language to its code. A value outside the enum gives "system".
 */
#include "language.h"

namespace app {

QString languageCode(Language language) {
    switch (language) {
    case Language::chinese: return QStringLiteral("zh");
    case Language::english: return QStringLiteral("en");
    case Language::system: return QStringLiteral("system");
    }
    return QStringLiteral("system");
}

}  // namespace app
