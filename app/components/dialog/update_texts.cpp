#include "update_texts.h"

namespace app {

UpdateTexts* UpdateTexts::create(QQmlEngine*, QJSEngine*) {
    static UpdateTexts* texts = new UpdateTexts;  // lives for the process
    QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
    return texts;
}

}  // namespace app
