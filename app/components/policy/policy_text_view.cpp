#include "policy_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

namespace app {

class PolicyTextView::NoLoadDocument : public QTextDocument {
public:
    explicit NoLoadDocument(PolicyTextView* view) : view_(view) {}
    int refused = 0;

protected:
    QVariant loadResource(int, const QUrl&) override {
        ++refused;
        QMetaObject::invokeMethod(view_, &PolicyTextView::refusedLoadsChanged, Qt::QueuedConnection);
        return {};
    }

private:
    PolicyTextView* view_;
};

PolicyTextView::PolicyTextView(QQuickItem* parent)
    : QQuickPaintedItem(parent), document_(std::make_unique<NoLoadDocument>(this)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    document_->setDocumentMargin(0);
}

PolicyTextView::~PolicyTextView() = default;

int PolicyTextView::refusedLoads() const { return document_->refused; }

void PolicyTextView::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    document_->setHtml(text_);
    relayout();
    emit textChanged();
}

void PolicyTextView::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    document_->setDefaultFont(font_);
    relayout();
    emit fontChanged();
}

void PolicyTextView::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
    emit colorChanged();
}

void PolicyTextView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) relayout();
}

void PolicyTextView::relayout() {
    document_->setTextWidth(width() > 0 ? width() : -1);
    setImplicitWidth(document_->idealWidth());
    setImplicitHeight(document_->size().height());
    update();
}

void PolicyTextView::paint(QPainter* painter) {
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, color_);
    context.clip = QRectF(0, 0, width(), height());
    document_->documentLayout()->draw(painter, context);
}

std::optional<QString> PolicyTextView::anchorAt(const QPointF& position) const {
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    const QString href = layout->anchorAt(position);
    if (!href.isEmpty()) return href;
    // An anchor whose address is empty is still a link (Qt keeps no empty address, and the
    // sanitized text has no anchor that is not a link); a named anchor is not.
    const QTextFormat format = layout->formatAt(position);
    if (format.isCharFormat() && format.toCharFormat().isAnchor() && format.toCharFormat().anchorNames().isEmpty())
        return QString();
    return std::nullopt;
}

void PolicyTextView::setHoveredLink(const std::optional<QString>& link) {
    if (link == hoveredLink_) return;
    const QString before = hoveredLink();
    hoveredLink_ = link;
    if (link)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (hoveredLink() != before) emit hoveredLinkChanged();
}

void PolicyTextView::mousePressEvent(QMouseEvent* event) {
    pressedLink_ = anchorAt(event->position());
    // A press beside a link belongs to the scrolling view around the text.
    if (!pressedLink_) event->ignore();
}

void PolicyTextView::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<QString> link = anchorAt(event->position());
    if (link && link == pressedLink_) emit linkActivated(*link);
    pressedLink_.reset();
}

void PolicyTextView::hoverMoveEvent(QHoverEvent* event) { setHoveredLink(anchorAt(event->position())); }

void PolicyTextView::hoverLeaveEvent(QHoverEvent*) { setHoveredLink(std::nullopt); }

}  // namespace app
