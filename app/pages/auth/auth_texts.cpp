#include "auth_texts.h"

namespace app {

AuthTexts* AuthTexts::create(QQmlEngine*, QJSEngine*) {
    static AuthTexts* texts = new AuthTexts;  // lives for the process
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

}  // namespace app
