#include "policy_text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QElapsedTimer>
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
    if (heldLayout_) heldLayout_->removeEventFilter(this);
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
    // A document built in this font (the viewer's, on its worker) keeps it: setting a font marks the
    // whole text for layout again, even the same one.
    if (document_->defaultFont() != font_) document_->setDefaultFont(font_);
    hasLinks_ = document_->hasLinks();
    relayout();
    emit textChanged();
    emit refusedLoadsChanged();
}

void PolicyTextView::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    if (document_->defaultFont() != font_) document_->setDefaultFont(font_);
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
    nextPart_.stop();
    if (heldLayout_) heldLayout_->removeEventFilter(this);
    heldLayout_ = nullptr;
    next_ = QTextBlock();
    // Counted on the viewer's worker; a text set here is counted here.
    const double work = document_->layoutWork().value_or(PolicyLayoutBound::cost(*document_, textWidth).work);
    if (work <= kAtOnceWork) {
        finishLayout();
        return;
    }
    heldLayout_ = document_->documentLayout();
    heldLayout_->installEventFilter(this);
    next_ = document_->begin();
    laidOutBottom_ = 0;
    setImplicitWidth(std::max<qreal>(0, textWidth));
    layOutPart();
}

void PolicyTextView::layOutPart() {
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    QElapsedTimer part;
    part.start();
    // The layout a block asks for reaches to its end: a table is laid out whole at its first block.
    while (next_.isValid() && part.elapsed() < kPartMs) {
        laidOutBottom_ = std::max(laidOutBottom_, layout->blockBoundingRect(next_).bottom());
        next_ = next_.next();
    }
    if (!next_.isValid()) {
        finishLayout();
        return;
    }
    setImplicitHeight(laidOutBottom_);
    redraw();
    nextPart_.start(0, this);
}

void PolicyTextView::finishLayout() {
    if (heldLayout_) heldLayout_->removeEventFilter(this);
    heldLayout_ = nullptr;
    setImplicitWidth(document_->idealWidth());
    setImplicitHeight(document_->size().height());
    redraw();
}

void PolicyTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != nextPart_.timerId()) {
        QQuickItem::timerEvent(event);
        return;
    }
    nextPart_.stop();
    if (next_.isValid()) layOutPart();
}

bool PolicyTextView::eventFilter(QObject* watched, QEvent* event) {
    // Qt's lazy layout of the rest waits while the text is laid out in parts.
    if (watched == heldLayout_ && event->type() == QEvent::Timer) return true;
    return QQuickItem::eventFilter(watched, event);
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
