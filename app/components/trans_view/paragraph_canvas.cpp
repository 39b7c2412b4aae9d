#include "paragraph_canvas.h"

#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextFormat>
#include <cmath>

#include "paragraph_line_cutter.h"

namespace app {

ParagraphCanvas::ParagraphCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    document_.setUndoRedoEnabled(false);
    document_.setDocumentMargin(0);
    QTextOption option;
    option.setAlignment(Qt::AlignJustify | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    document_.setDefaultTextOption(option);
    setAcceptedMouseButtons(Qt::NoButton);
    // On an opaque paper the picture is opaque: the renderer copies it without blending.
    connect(this, &QQuickPaintedItem::fillColorChanged, this,
            [this] { setOpaquePainting(fillColor().alpha() == 255); });
}

void ParagraphCanvas::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
    emit textChanged();
}

void ParagraphCanvas::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    relayout();
    emit fontChanged();
}

void ParagraphCanvas::setContextTop(qreal top) {
    if (top == contextTop_) return;
    contextTop_ = top;
    update();
    emit contextTopChanged();
}

void ParagraphCanvas::setLinks(bool links) {
    if (links == links_) return;
    links_ = links;
    setAcceptedMouseButtons(links ? Qt::LeftButton : Qt::NoButton);
    setAcceptHoverEvents(links);
    if (!links) showPointer(false);
    emit linksChanged();
}

void ParagraphCanvas::componentComplete() {
    QQuickPaintedItem::componentComplete();
    relayout();
    settle();
}

void ParagraphCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != document_.textWidth())
        relayout();
    else if (newGeometry.size() != oldGeometry.size())
        update();
}

void ParagraphCanvas::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) settle();
}

// As a text item lays out rich text: the document's font and width first, then the text, each
// block with the proportional line height.
void ParagraphCanvas::relayout() {
    if (!isComponentComplete()) return;
    document_.setDefaultFont(font_);
    document_.setTextWidth(width());
    document_.setHtml(text_);
    QTextCursor cursor(&document_);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat lineHeight;
    lineHeight.setLineHeight(ParagraphLineCutter::kLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(lineHeight);
    const qreal height = document_.size().height();
    update();
    if (height == contentHeight_) return;
    contentHeight_ = height;
    emit contentHeightChanged();
}

qreal ParagraphCanvas::lineHeight() const { return ParagraphLineCutter::kLineHeight; }

void ParagraphCanvas::setRowHeight(qreal height) {
    if (height == rowHeight_) return;
    rowHeight_ = height;
    settle();
    emit rowHeightChanged();
}

void ParagraphCanvas::settle() {
    QQuickItem* row = parentItem();
    if (!row || !window()) {
        setY(0);
        setHeight(rowHeight_);
        return;
    }
    const qreal top = row->mapToScene(QPointF(0, 0)).y();
    const qreal pixelTop = std::floor(top + 0.5), pixelBottom = std::floor(top + rowHeight_ + 0.5);
    const qreal offset = pixelTop - top;
    if (offset != y()) update();  // the glyphs' places within the picture change
    setY(offset);
    setHeight(pixelBottom - pixelTop);
}

void ParagraphCanvas::paint(QPainter* painter) {
    // The document's line at the canvas's top.
    const qreal top = contextTop_ + y();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(0, top, width(), height());
    painter->translate(0, -top);
    document_.documentLayout()->draw(painter, context);
}

std::optional<QString> ParagraphCanvas::anchorAt(const QPointF& position) const {
    if (!links_) return std::nullopt;
    const QString href = document_.documentLayout()->anchorAt(position + QPointF(0, contextTop_ + y()));
    if (href.isEmpty()) return std::nullopt;
    return href;
}

// A press on a link is the row's; elsewhere it goes on to the list (a drag, a flick).
void ParagraphCanvas::mousePressEvent(QMouseEvent* event) {
    pressedLink_ = anchorAt(event->position());
    if (!pressedLink_) event->ignore();
}

void ParagraphCanvas::mouseReleaseEvent(QMouseEvent* event) {
    const std::optional<QString> link = anchorAt(event->position());
    if (link && link == pressedLink_) emit linkActivated(*link);
    pressedLink_.reset();
}

void ParagraphCanvas::hoverEnterEvent(QHoverEvent* event) { showPointer(anchorAt(event->position()).has_value()); }

void ParagraphCanvas::hoverMoveEvent(QHoverEvent* event) { showPointer(anchorAt(event->position()).has_value()); }

void ParagraphCanvas::hoverLeaveEvent(QHoverEvent*) { showPointer(false); }

void ParagraphCanvas::showPointer(bool overLink) {
    if (overLink == overLink_) return;
    overLink_ = overLink;
    if (overLink)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

}  // namespace app
