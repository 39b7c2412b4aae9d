#include "policy_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace app {

// Draws the shown part of the text; the view above it takes the pointer.
class PolicyTextView::Canvas : public QQuickPaintedItem {
public:
    explicit Canvas(PolicyTextView* view) : QQuickPaintedItem(view), view_(view) {}

    void paint(QPainter* painter) override {
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, view_->color());
        context.clip = QRectF(0, y(), width(), height());
        painter->translate(0, -y());
        view_->document_->documentLayout()->draw(painter, context);
    }

private:
    PolicyTextView* view_;
};

namespace {
bool containsLink(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) return true;
    return false;
}
}  // namespace

PolicyTextView::PolicyTextView(QQuickItem* parent)
    : QQuickItem(parent), document_(PolicyDocument::built({})), canvas_(new Canvas(this)) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    show(document_);
}

// The canvas draws from the document: it goes first.
PolicyTextView::~PolicyTextView() {
    delete canvas_;
    QObject::disconnect(refusals_);
}

void PolicyTextView::setText(const QString& text) {
    if (text == this->text()) return;
    show(PolicyDocument::built(text));
}

void PolicyTextView::setDocument(PolicyDocument* document) {
    if (document == document_.get()) return;
    show(document ? document->shared_from_this() : PolicyDocument::built({}));
}

void PolicyTextView::show(std::shared_ptr<PolicyDocument> document) {
    QObject::disconnect(refusals_);
    document_ = std::move(document);
    // Counted where the text is laid out, which may ask for what the text names.
    refusals_ = connect(document_.get(), &PolicyDocument::resourceRefused, this, &PolicyTextView::refusedLoadsChanged,
                        Qt::QueuedConnection);
    document_->setDefaultFont(font_);
    hasLinks_ = containsLink(*document_);
    relayout();
    emit textChanged();
    emit refusedLoadsChanged();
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
    canvas_->update();
    emit colorChanged();
}

void PolicyTextView::setViewportY(qreal y) {
    if (y == viewportY_) return;
    viewportY_ = y;
    redraw();
    emit viewportChanged();
}

void PolicyTextView::setViewportHeight(qreal height) {
    if (height == viewportHeight_) return;
    viewportHeight_ = height;
    redraw();
    emit viewportChanged();
}

void PolicyTextView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        relayout();
    else
        redraw();
}

void PolicyTextView::redraw() {
    const qreal shown = viewportHeight_ > 0 ? std::min(viewportHeight_, height()) : height();
    canvas_->setY(std::clamp(viewportY_, qreal(0), std::max(qreal(0), height() - shown)));
    canvas_->setSize({width(), shown});
    canvas_->update();
}

void PolicyTextView::relayout() {
    // Setting the width lays the whole text out again, even when it is the same width.
    const qreal textWidth = width() > 0 ? width() : -1;
    if (document_->textWidth() != textWidth) document_->setTextWidth(textWidth);
    setImplicitWidth(document_->idealWidth());
    setImplicitHeight(document_->size().height());
    redraw();
}

std::optional<QString> PolicyTextView::anchorAt(const QPointF& position) const {
    if (!hasLinks_) return std::nullopt;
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
