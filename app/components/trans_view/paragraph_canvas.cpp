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
    connect(this, &QQuickPaintedItem::fillColorChanged, this, [this] {
        setOpaquePainting(fillColor().alpha() == 255);
        redrawAll();
    });
}

void ParagraphCanvas::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    relayout(Redraw::ChangedLines);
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
    redrawAll();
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
        redrawAll();
}

void ParagraphCanvas::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) redrawAll();
    if (change == ItemSceneChange) settle();
}

void ParagraphCanvas::releaseResources() {
    QQuickPaintedItem::releaseResources();
    redrawAll();
}

void ParagraphCanvas::redrawAll() {
    wholePending_ = true;
    update();
}

// Only while the picture drawn before stays: a whole redraw asked before in this frame, a new
// picture or one of another size draws all of it.
void ParagraphCanvas::redrawPart(const QRect& part) {
    if (part.isEmpty() || wholePending_) return;
    partPending_ = true;
    update(part);
}

QSGNode* ParagraphCanvas::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) {
    const QSize size(qRound(width()), qRound(height()));
    if (partPending_ && (!oldNode || size != pictureSize_)) update();  // the part grows to the whole
    QSGNode* node = QQuickPaintedItem::updatePaintNode(oldNode, data);
    wholePending_ = !node;
    partPending_ = false;
    pictureSize_ = size;
    return node;
}

// As a text item lays out rich text: the document's font and width first, then the text, each
// block with the proportional line height. New text on the same lines (a highlight that moved)
// draws only the lines that changed.
void ParagraphCanvas::relayout(Redraw redraw) {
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
    DrawnLines drawn = DrawnLines::of(document_);
    const std::optional<QRectF> band =
        redraw == Redraw::ChangedLines ? DrawnLines::changedBand(drawn_, drawn) : std::nullopt;
    drawn_ = std::move(drawn);
    if (band)
        redrawPart(band->translated(0, -(contextTop_ + y())).toAlignedRect() & boundingRect().toAlignedRect());
    else
        redrawAll();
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
    if (offset != y()) redrawAll();  // the glyphs' places within the picture change
    setY(offset);
    setHeight(pixelBottom - pixelTop);
}

void ParagraphCanvas::paint(QPainter* painter) {
    // The document's line at the canvas's top.
    const qreal top = contextTop_ + y();
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    painter->translate(0, -top);
    // Only the lines that a redraw of a part reaches.
    context.clip = painter->hasClipping() ? painter->clipBoundingRect() : QRectF(0, top, width(), height());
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
