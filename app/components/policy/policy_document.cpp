/*
 * Builds a PolicyDocument from HTML with no margin and the body font, and keeps the source. It
 * scans the built blocks once for an anchor, so hasLinks needs no later walk. Every resource load
 * is refused and counted.
 */
#include "policy_document.h"

#include <QFont>
#include <QTextBlock>

#include "components/kit_style.h"

namespace app {

namespace {
bool containsLink(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) return true;
    return false;
}
}  // namespace

std::shared_ptr<PolicyDocument> PolicyDocument::built(const QString& html) {
    std::shared_ptr<PolicyDocument> document(new PolicyDocument);
    document->setDocumentMargin(0);
    document->setDefaultFont(KitStyle::bodyFont());
    document->sourceHtml_ = html;
    document->setHtml(html);
    // Runs after setHtml, since links exist only as anchor character formats of the parsed
    // fragments.
    document->hasLinks_ = containsLink(*document);
    return document;
}

QVariant PolicyDocument::loadResource(int, const QUrl&) {
    // Every type and name is refused alike; the empty QVariant gives Qt nothing to load.
    ++refused_;
    emit resourceRefused();
    return {};
}

}  // namespace app
