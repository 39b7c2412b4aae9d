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

QString PolicyTextView::anchorAt(const QPointF& position) const {
    return document_->documentLayout()->anchorAt(position);
}

void PolicyTextView::setHoveredLink(const QString& link) {
    if (link == hoveredLink_) return;
    hoveredLink_ = link;
    if (link.isEmpty())
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
    emit hoveredLinkChanged();
}

void PolicyTextView::mousePressEvent(QMouseEvent* event) {
    pressedLink_ = anchorAt(event->position());
    // A press beside a link belongs to the scrolling view around the text.
    if (pressedLink_.isEmpty()) event->ignore();
}

void PolicyTextView::mouseReleaseEvent(QMouseEvent* event) {
    const QString link = anchorAt(event->position());
    if (!link.isEmpty() && link == pressedLink_) emit linkActivated(link);
    pressedLink_.clear();
}

void PolicyTextView::hoverMoveEvent(QHoverEvent* event) { setHoveredLink(anchorAt(event->position())); }

void PolicyTextView::hoverLeaveEvent(QHoverEvent*) { setHoveredLink({}); }

}  // namespace app
