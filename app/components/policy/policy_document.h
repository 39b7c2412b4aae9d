#pragma once
// An agreement's rich text as the viewer lays it out and draws it. It refuses every resource it is
// asked for (pictures, style sheets, anything by address), so whatever the sanitiser lets through
// can never reach the network or the disk, and counts the refusals. A document is built once, on
// the thread that prepares the agreement, and handed whole to the event loop: the viewer and its
// controller share it, and it goes with the last of them.
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QTextDocument>
#include <atomic>
#include <memory>
#include <optional>

namespace app {

class PolicyDocument : public QTextDocument, public std::enable_shared_from_this<PolicyDocument> {
    Q_OBJECT
    QML_ANONYMOUS
public:
    // Built from HTML (the viewer's is sanitized) with the viewer's margins and font
    // (KitStyle::bodyFont), on the calling thread.
    static std::shared_ptr<PolicyDocument> built(const QString& html);
    // The HTML it was built from.
    QString sourceHtml() const { return sourceHtml_; }
    // Whether any of its text is a link (finding the link under the pointer walks a paragraph).
    bool hasLinks() const { return hasLinks_; }
    // What laying it out in the viewer takes (PolicyLayoutBound::cost), when it was counted.
    std::optional<double> layoutWork() const { return layoutWork_; }
    void setLayoutWork(double work) { layoutWork_ = work; }
    int refusedLoads() const { return refused_; }

signals:
    // A resource was asked for and refused (emitted on the document's thread).
    void resourceRefused();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    PolicyDocument() = default;
    QString sourceHtml_;
    bool hasLinks_ = false;
    std::optional<double> layoutWork_;
    std::atomic<int> refused_ = 0;
};

}  // namespace app
