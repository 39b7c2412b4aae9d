#include "policy_document.h"

#include <QFont>

#include "components/policy/policy_layout_bound.h"

namespace app {

std::shared_ptr<PolicyDocument> PolicyDocument::built(const QString& html) {
    std::shared_ptr<PolicyDocument> document(new PolicyDocument);
    document->setDocumentMargin(0);
    QFont font;
    font.setPixelSize(PolicyLayoutBound::kFontPixelSize);
    document->setDefaultFont(font);
    document->sourceHtml_ = html;
    document->setHtml(html);
    return document;
}

QVariant PolicyDocument::loadResource(int, const QUrl&) {
    ++refused_;
    emit resourceRefused();
    return {};
}

}  // namespace app
